// The platform seam on Linux, over the system services of system_calls.h.
// This file is the same in every build; only what lies under
// system_calls.h differs.
#include "platform/platform.h"

#include <cstring>
#include <initializer_list>

#include "platform/console_output.h"
#include "platform/system_calls.h"

// ---- paths ------------------------------------------------------------------

namespace {

// The longest path the system takes (its PATH_MAX, NUL included).
constexpr size_t NATIVE_PATH_CAPACITY = 4096;

// Part of a DOS-form path as a native path: '\' becomes '/'.  An empty part
// is the directory itself ("."); a part too long for the system is cut,
// and then names nothing the program made.
// (Made in one place, not inline at every call: the program is kept small.)
struct NativePath {
  char text[NATIVE_PATH_CAPACITY];
  __attribute__((noinline)) NativePath(const char* dos, size_t length) {
    if (length == 0) {
      dos = ".";
      length = 1;
    }
    size_t i = 0;
    for (; i < length && i + 1 < sizeof text; i++) text[i] = dos[i] == '\\' ? '/' : dos[i];
    text[i] = '\0';
  }
};

volatile sig_atomic_t break_signal = 0;
ExitHook exit_hook = nullptr;
bool waiting_enabled = true;
bool input_ended;     // standard input reached its end (it stays there)
bool input_was_closed;  // standard input was closed at start-up

// The functions registered with platform_at_exit, run last first.
constexpr int MAX_EXIT_FUNCTIONS = 4;
void (*exit_functions[MAX_EXIT_FUNCTIONS])();
int exit_function_count;

void record_break(int signal_number) { break_signal = signal_number; }

// The signals that end the run: Ctrl-C, and how this system stops a program.
void set_break_signals(void (*handler)(int)) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sys_signal_action(signal_number, handler);
}

int handle_of(long result) { return result < 0 ? -1 : int(result); }

// ---- resolving below the base --------------------------------------------------
//
// The directory that holds a path's last component, opened for use as the
// starting point of the *at calls (O_PATH: nothing is read through it).  Its
// part within the base is resolved as the system always does; the part
// below the base with every symbolic link refused.  The last one resolved
// is kept: the entries of an archive come folder by folder, so most need
// no call at all.

constexpr int DIRECTORY_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr uint64_t RESOLVE_NO_SYMLINKS_BIT = 0x04;  // RESOLVE_NO_SYMLINKS

struct ParentCache {
  size_t length;
  size_t base_length;
  int handle;  // -1 when nothing is kept
};
ParentCache parent_cache = {0, 0, -1};
char parent_cache_path[NATIVE_PATH_CAPACITY];  // DOS form, as asked
// The kernel has no openat2 (before Linux 5.6), or a system call filter
// refuses it: some container runtimes answer EPERM to calls they do not
// know, where opening a directory itself never gives EPERM.
bool resolve_call_missing;

// Opens the directory `below` (native, relative to `from`) refusing links:
// at once when the kernel can, else a component at a time with O_NOFOLLOW.
int open_below(int from, char* below) {
  if (!resolve_call_missing) {
    long result = sys_openat2(from, below, DIRECTORY_FLAGS, RESOLVE_NO_SYMLINKS_BIT);
    if (result != -ENOSYS && result != -EPERM) return handle_of(result);
    resolve_call_missing = true;
  }
  int current = int(sys_dup(from));
  for (char* component = below; current >= 0 && *component != '\0';) {
    char* end = component;
    while (*end != '\0' && *end != '/') end++;
    char saved = *end;
    *end = '\0';
    int next = handle_of(sys_openat(current, component, DIRECTORY_FLAGS | O_NOFOLLOW, 0));
    *end = saved;
    sys_close(current);
    current = next;
    component = saved != '\0' ? end + 1 : end;
  }
  return current;
}

}  // namespace

void platform_forget_paths() {
  if (parent_cache.handle >= 0) sys_close(parent_cache.handle);
  parent_cache.handle = -1;
}

namespace {

// The handle of the directory holding `path`'s last component, and where
// that component starts; -1 when the directory cannot be reached.
int parent_of(const char* path, size_t base_length, const char** leaf) {
  size_t length = 0;
  for (size_t i = 0; path[i] != '\0'; i++)
    if (path[i] == '\\') length = i + 1;
  *leaf = path + length;
  ParentCache& cache = parent_cache;
  if (cache.handle >= 0 && cache.length == length && cache.base_length == base_length &&
      memcmp(parent_cache_path, path, length) == 0)
    return cache.handle;
  int handle;
  if (length <= base_length) {
    // Within the base: the user's own path, links and all.
    handle = handle_of(sys_openat(AT_FDCWD, NativePath(path, length).text, DIRECTORY_FLAGS, 0));
  } else {
    int base = handle_of(sys_openat(AT_FDCWD, NativePath(path, base_length).text, DIRECTORY_FLAGS, 0));
    if (base < 0) return -1;
    handle = open_below(base, NativePath(path + base_length, length - base_length).text);
    sys_close(base);
  }
  if (handle < 0) return -1;
  if (cache.handle >= 0) sys_close(cache.handle);
  cache.handle = -1;
  if (length > sizeof parent_cache_path) return handle;  // too long to keep: the caller's only
  memcpy(parent_cache_path, path, length);
  cache.length = length;
  cache.base_length = base_length;
  cache.handle = handle;
  return handle;
}

// The leaf's status: below the base without following a link.
bool leaf_status(const char* path, size_t base_length, FileStatus* status, int* parent, const char** leaf) {
  *parent = parent_of(path, base_length, leaf);
  int follow = strlen(path) <= base_length ? 0 : AT_SYMLINK_NOFOLLOW;
  return *parent >= 0 && sys_fstatat(*parent, NativePath(*leaf, strlen(*leaf)).text, status, follow) == 0;
}

}  // namespace

// ---- process ----------------------------------------------------------------

void platform_exit(int status) {
  if (exit_hook != nullptr) exit_hook(status);
  while (exit_function_count > 0) exit_functions[--exit_function_count]();
  console_output_flush();
  sys_exit(status);
}

void platform_set_exit_hook(ExitHook hook) { exit_hook = hook; }

void platform_at_exit(void (*function)()) {
  if (exit_function_count < MAX_EXIT_FUNCTIONS) exit_functions[exit_function_count++] = function;
}

void* platform_allocate(size_t size) { return sys_allocate(size); }

void platform_release(void* memory) { sys_release(memory); }

const char* platform_own_path(const char* argv0) {
  if (argv0 != nullptr && strchr(argv0, '/') != nullptr) return argv0;
  static char started[NATIVE_PATH_CAPACITY];
  long length = sys_readlinkat(AT_FDCWD, "/proc/self/exe", started, sizeof started - 1);
  if (length >= 0) {
    started[length] = '\0';
    return started;
  }
  return argv0 != nullptr ? argv0 : "VAVEVA.EXE";
}

void platform_wait_seconds(unsigned seconds) {
  KernelTime duration = {seconds, 0};
  if (waiting_enabled) sys_nanosleep(&duration);
}

void platform_set_waiting(bool enabled) { waiting_enabled = enabled; }

// ---- interruption -------------------------------------------------------------

void platform_install_break_handler() {
  set_break_signals(record_break);
  sys_signal_action(SIGPIPE, SIG_IGN);
  sys_signal_action(SIGXFSZ, SIG_IGN);
}

bool platform_break_pending() { return break_signal != 0; }

void platform_ignore_breaks() { set_break_signals(SIG_IGN); }

// ---- console ----------------------------------------------------------------

void platform_claim_standard_handles() {
  for (int handle = 0; handle <= 2; handle++) {
    FileStatus status;
    if (sys_fstat(handle, &status) != -EBADF) continue;
    // The lowest free handle is the one that is closed.
    long null_device = sys_openat(AT_FDCWD, "/dev/null", O_RDWR, 0);
    if (null_device != handle && null_device >= 0) sys_close(int(null_device));
    if (handle == 0) input_was_closed = true;
  }
}

bool platform_stdin_is_raw() {
  FileStatus status;
  if (input_was_closed || sys_fstat(0, &status) != 0) return true;
  KernelTerminalModes modes;
  if (sys_ioctl(0, TCGETS, &modes) != 0) return false;  // not a terminal
  return (modes.local_flags & ICANON) == 0;
}

int platform_read_stdin_byte() {
  if (input_ended) return CONSOLE_EOF;
  unsigned char byte;
  long got = sys_read(0, &byte, 1);
  if (got == 1) return byte;
  if (got == -EINTR) return CONSOLE_INTERRUPTED;
  input_ended = true;
  return CONSOLE_EOF;
}

// ---- files ------------------------------------------------------------------------

int platform_open_read(const char* native_path) {
  return handle_of(sys_openat(AT_FDCWD, native_path, O_RDONLY | O_CLOEXEC, 0));
}

long platform_read(int handle, void* buffer, size_t n) {
  for (;;) {
    long got = sys_read(handle, buffer, n);
    if (got >= 0) return got;
    if (got != -EINTR) return -1;
  }
}

bool platform_write(int handle, const void* buffer, size_t n) {
  const char* p = static_cast<const char*>(buffer);
  while (n > 0) {
    long put = sys_write(handle, p, n);
    if (put == -EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= size_t(put);
  }
  return true;
}

bool platform_seek(int handle, uint64_t offset) { return sys_lseek(handle, int64_t(offset), SEEK_SET) >= 0; }

void platform_close(int handle) {
  if (handle >= 0) sys_close(handle);
}

// ---- what the extraction writes ------------------------------------------------------

bool platform_path_status(const char* path, size_t base_length, PathStatus* status) {
  FileStatus found;
  int parent;
  const char* leaf;
  if (!leaf_status(path, base_length, &found, &parent, &leaf)) return false;
  using Kind = PathStatus::Kind;
  status->kind = S_ISREG(found.mode) ? Kind::kFile
                 : S_ISDIR(found.mode) ? Kind::kDirectory
                 : S_ISLNK(found.mode) ? Kind::kLink
                                       : Kind::kOther;
  status->read_only = (found.mode & S_IWUSR) == 0;
  // Readable by everyone, or else as the system says (one more call, only
  // for files not everyone may read).
  status->readable = status->kind == Kind::kFile &&
                     ((found.mode & 0444) == 0444 ||
                      sys_faccessat(parent, NativePath(leaf, strlen(leaf)).text, R_OK) == 0);
  status->modified = found.modification_seconds;
  return true;
}

bool platform_parent_exists(const char* path, size_t base_length) {
  const char* leaf;
  return parent_of(path, base_length, &leaf) >= 0;
}

bool platform_make_directory(const char* path, size_t base_length) {
  const char* leaf;
  int parent = parent_of(path, base_length, &leaf);
  return parent >= 0 && sys_mkdirat(parent, NativePath(leaf, strlen(leaf)).text, 0777) == 0;
}

int platform_create_file(const char* path, size_t base_length) {
  const char* leaf;
  int parent = parent_of(path, base_length, &leaf);
  if (parent < 0) return -1;
  // O_NOFOLLOW: a link put there since its status was read fails the open.
  return handle_of(sys_openat(parent, NativePath(leaf, strlen(leaf)).text,
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
}

void platform_finish_file(int handle, int64_t modified, int permissions, bool read_only) {
  KernelTime times[2] = {{modified, 0}, {modified, 0}};
  sys_utimensat(handle, nullptr, times, 0);
  unsigned mode = 0;
  bool change = true;
  if (permissions >= 0) {
    // The umask, read once by setting it and putting it back at once.
    static int umask_bits = -1;
    if (umask_bits < 0) {
      umask_bits = int(sys_umask(0));
      sys_umask(unsigned(umask_bits));
    }
    mode = unsigned(permissions) & 0777 & ~unsigned(umask_bits);
  } else if (read_only) {
    FileStatus status;
    change = sys_fstat(handle, &status) == 0;
    if (change) mode = status.mode & 07777;
  } else {
    change = false;
  }
  if (read_only) mode &= ~unsigned(S_IWUSR | S_IWGRP | S_IWOTH);
  if (change) sys_fchmod(handle, mode);
  sys_close(handle);
}

void platform_delete_file(const char* path, size_t base_length) {
  const char* leaf;
  int parent = parent_of(path, base_length, &leaf);
  if (parent >= 0) sys_unlinkat(parent, NativePath(leaf, strlen(leaf)).text, 0);
}
