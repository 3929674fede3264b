// The operating-system seam.  Every service the program needs goes through
// here; only src/platform includes system headers.  Under this file lies the
// program's own small runtime (system_calls.h): the release program is a
// static executable that links no C library, and the other builds put the C
// library's wrappers in the runtime's place.
//
// Paths handed to these functions are in the program's DOS form: '\' between
// directories.  The implementation turns them into native paths at each call.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- process ---------------------------------------------------------------

// Ends the run with a status.  Runs the functions registered with
// platform_at_exit (last first), flushes standard output and exits.  A test or
// fuzz target may install a hook that is called instead; the hook must not
// return (it long-jumps back into the harness).
[[noreturn]] void platform_exit(int status);
using ExitHook = void (*)(int status);
void platform_set_exit_hook(ExitHook hook);
// Up to four functions, run last first by platform_exit.
void platform_at_exit(void (*function)());

// Memory kept until exit; nullptr when none is left.  Released only by a
// test or fuzz target that runs many runs in one process.
void* platform_allocate(size_t size);
void platform_release(void* memory);

// The path of the running program file, native and as long as the system
// allows: argv[0] when it holds a '/', else the executable the system
// started (/proc/self/exe).
const char* platform_own_path(const char* argv0);

// Wait whole seconds.  Tests and fuzz targets switch waiting off.
void platform_wait_seconds(unsigned seconds);
void platform_set_waiting(bool enabled);

// ---- interruption -----------------------------------------------------------

// SIGINT, SIGTERM and SIGHUP only record a break; the program acts on it at
// its delivery points (platform_break_pending).  SIGPIPE and SIGXFSZ are
// ignored so failures show as failed writes.
void platform_install_break_handler();
bool platform_break_pending();
// After a break is taken: further signals are ignored.
void platform_ignore_breaks();

// ---- console -----------------------------------------------------------------

// Fills each of the standard handles 0, 1 and 2 that is closed with the
// null device, so that no file the program opens can take their place (its
// questions would read their answers from the archive).  A standard input
// found closed still counts as raw below.  The run's first step.
void platform_claim_standard_handles();

// Standard input is a terminal in non-canonical ("raw") mode, or cannot be
// queried.  A pipe, a file or /dev/null is not raw.
bool platform_stdin_is_raw();
// Reads one byte of standard input.  Returns the byte, CONSOLE_EOF at the end
// of input, or CONSOLE_INTERRUPTED when a signal broke the wait.
constexpr int CONSOLE_EOF = -1;
constexpr int CONSOLE_INTERRUPTED = -2;
int platform_read_stdin_byte();
// Standard output is a terminal (progress figures are flushed at once).
// Standard output itself is written through console_output.h.
bool platform_stdout_is_terminal();
// Quiet mode: send standard output to the null device, and give the original
// back at exit.
void platform_stdout_to_null();
void platform_stdout_restore();

// ---- files --------------------------------------------------------------------
// Handles are small non-negative integers; -1 means none.  A handle the
// program opens is never 0, 1 or 2: those the start-up fills with the null
// device when they are closed.

// Opens a native path (the program's own file) for reading.
int platform_open_read(const char* native_path);
// Reads up to n bytes; returns the count (0 at the end), or -1 on an error.
long platform_read(int handle, void* buffer, size_t n);
// Writes all n bytes; false when any of them could not be written.
bool platform_write(int handle, const void* buffer, size_t n);
// Absolute seek; false on failure.
bool platform_seek(int handle, uint64_t offset);
void platform_close(int handle);

// ---- what the extraction writes ------------------------------------------------
// Everything the extraction creates, opens, truncates, times or deletes lies
// below a base: the target directory named on the command line, or the
// current directory.  The base is the user's own choice and may itself be a
// symbolic link, or lie behind one.  Below it no symbolic link is followed,
// neither the file itself nor a directory along its path: each path is
// resolved from its base with links refused (in one call where the kernel
// offers it, else a directory at a time relative to its parent), so no
// window opens between a check and its use.  A link in the way is like a
// file that cannot be opened.
//
// A path here is a whole output path in DOS form: the base's `base_length`
// characters, then the part below it.

struct PathStatus {
  enum class Kind { kFile, kDirectory, kLink, kOther } kind;  // a link to a directory is a link
  bool read_only;  // owner-write bit clear
  bool readable;   // a plain file the program may open for reading
  int64_t modified;  // modification time, seconds since 1970 UTC (a link's own)
};
// False when nothing is there (or the path cannot be reached).  Within the
// base a link is followed, as the system does; below it the status is that
// of the link itself.
bool platform_path_status(const char* path, size_t base_length, PathStatus* status);
// The directory that holds the path's last component is there (reached
// without a link below the base).
bool platform_parent_exists(const char* path, size_t base_length);
// mkdir with mode 0777 (the umask applies).
bool platform_make_directory(const char* path, size_t base_length);
// Creates or truncates a plain file for writing (mode 0666 under the
// umask; an existing file keeps its permissions).  Fails for a link and a
// directory.  The caller has refused a read-only file already (its status
// says so): opening one would succeed for root and truncate it.
int platform_create_file(const char* path, size_t base_length);
// Sets the file's access and modification time, then its permission bits
// (`permissions` & 0777 under the umask, or -1 to keep them), clears all
// its write bits when `read_only`, and closes it.
void platform_finish_file(int handle, int64_t modified, int permissions, bool read_only);
// Removes a plain file (never a directory: that stays).
void platform_delete_file(const char* path, size_t base_length);
// The directory resolved last is kept for the next path in it; a run starts
// by forgetting it (tests run many in one process, in folders made anew).
void platform_forget_paths();
