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

// Memory kept until exit; nullptr when none is left.
void* platform_allocate(size_t size);

// The path of the running program file: argv[0] when it holds a '/', else the
// executable the system started (/proc/self/exe).  Always NUL-terminated.
void platform_own_path(char* destination, size_t capacity, const char* argv0);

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
// Handles are small non-negative integers; -1 means none.

int platform_open_read(const char* path);
// Opens for writing, creating or truncating (an existing file keeps its
// permissions).  Fails for a read-only file (owner-write bit clear), also when
// the program runs as root, and for a directory.
int platform_open_write(const char* path);
// Reads up to n bytes; returns the count (0 at the end), or -1 on an error.
long platform_read(int handle, void* buffer, size_t n);
// Writes all n bytes; false when any of them could not be written.
bool platform_write(int handle, const void* buffer, size_t n);
// Absolute seek; false on failure.
bool platform_seek(int handle, uint64_t offset);
void platform_close(int handle);

// Attribute and directory services.
bool platform_exists(const char* path);                 // get attributes
bool platform_find_first(const char* path, uint8_t* attributes);  // mask 0x17
bool platform_make_directory(const char* path);
void platform_delete(const char* path);
// DOS date-time of a path that opens for reading; 0 for a directory or a
// path that cannot be opened.  Times outside the DOS range are clamped.
uint32_t platform_file_time(const char* path);
// Sets access and modification time of a file that opens for reading and
// writing; does nothing otherwise (directories included).
void platform_set_file_time(const char* path, uint32_t dos_date_time);
// Applies DOS attribute bits: the read-only bit clears all write bits of a
// file; the other bits mean nothing here.
void platform_set_attributes(const char* path, uint16_t attributes);
