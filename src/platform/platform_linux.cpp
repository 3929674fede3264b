// The platform seam on Linux, over the system services of system_calls.h.
// This file is the same in every build; only what lies under
// system_calls.h differs.
#include "platform/platform.h"

#include <cstring>
#include <initializer_list>

#include "archive/archive_format.h"
#include "platform/console_output.h"
#include "platform/local_time.h"
#include "platform/system_calls.h"

// ---- paths ------------------------------------------------------------------

namespace {

// A DOS-form path as a native path: '\' becomes '/'.  Paths longer than the
// program's own limit never reach here; the extra room is for safety only.
// (Made in one place, not inline at every call: the program is kept small.)
struct NativePath {
  char text[PATH_CAPACITY * 2];
  __attribute__((noinline)) explicit NativePath(const char* dos) {
    size_t i = 0;
    for (; dos[i] != '\0' && i + 1 < sizeof text; i++) text[i] = dos[i] == '\\' ? '/' : dos[i];
    text[i] = '\0';
  }
};

volatile sig_atomic_t break_signal = 0;
ExitHook exit_hook = nullptr;
bool waiting_enabled = true;
bool input_ended;  // standard input reached its end (it stays there)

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

// Copies as much of `text` as fits, always ending with a NUL.
void copy_bounded(char* destination, size_t capacity, const char* text) {
  size_t i = 0;
  for (; text[i] != '\0' && i + 1 < capacity; i++) destination[i] = text[i];
  destination[i] = '\0';
}

bool status_of(const char* dos_path, FileStatus* status) {
  NativePath native(dos_path);
  return sys_fstatat(AT_FDCWD, native.text, status, 0) == 0;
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

void platform_own_path(char* destination, size_t capacity, const char* argv0) {
  if (argv0 == nullptr || strchr(argv0, '/') == nullptr) {
    long length = sys_readlinkat(AT_FDCWD, "/proc/self/exe", destination, capacity - 1);
    if (length >= 0) {
      destination[length] = '\0';
      return;
    }
    if (argv0 == nullptr) argv0 = "VAVEVA.EXE";
  }
  copy_bounded(destination, capacity, argv0);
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

bool platform_stdin_is_raw() {
  FileStatus status;
  if (sys_fstat(0, &status) != 0) return true;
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

int platform_open_read(const char* path) {
  NativePath native(path);
  return handle_of(sys_openat(AT_FDCWD, native.text, O_RDONLY | O_CLOEXEC, 0));
}

int platform_open_write(const char* path) {
  FileStatus status;
  if (status_of(path, &status)) {
    // A read-only file stays read-only even for root; a directory is no file.
    if ((status.mode & S_IWUSR) == 0 || S_ISDIR(status.mode)) return -1;
  }
  NativePath native(path);
  return handle_of(sys_openat(AT_FDCWD, native.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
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

bool platform_exists(const char* path) {
  FileStatus status;
  return status_of(path, &status);
}

bool platform_find_first(const char* path, uint8_t* attributes) {
  FileStatus status;
  if (!status_of(path, &status)) return false;
  uint8_t a = 0;
  if (S_ISDIR(status.mode)) a |= ATTR_DIRECTORY;
  if ((status.mode & S_IWUSR) == 0) a |= ATTR_READ_ONLY;
  *attributes = a;
  return true;
}

bool platform_make_directory(const char* path) {
  NativePath native(path);
  return sys_mkdirat(AT_FDCWD, native.text, 0777) == 0;
}

void platform_delete(const char* path) {
  NativePath native(path);
  sys_unlinkat(AT_FDCWD, native.text, 0);
}

uint32_t platform_file_time(const char* path) {
  int handle = platform_open_read(path);
  if (handle < 0) return 0;
  FileStatus status;
  uint32_t result = 0;
  if (sys_fstat(handle, &status) == 0 && !S_ISDIR(status.mode))
    result = dos_date_time_at(status.modification_seconds);
  sys_close(handle);
  return result;
}

void platform_set_file_time(const char* path, uint32_t dos_date_time) {
  NativePath native(path);
  int handle = handle_of(sys_openat(AT_FDCWD, native.text, O_RDWR | O_CLOEXEC, 0));
  if (handle < 0) return;
  int64_t seconds = utc_seconds_of_dos_date_time(dos_date_time);
  KernelTime times[2] = {{seconds, 0}, {seconds, 0}};
  sys_utimensat(handle, nullptr, times, 0);
  sys_close(handle);
}

void platform_set_attributes(const char* path, uint16_t attributes) {
  if ((attributes & ATTR_READ_ONLY) == 0) return;
  FileStatus status;
  if (!status_of(path, &status) || S_ISDIR(status.mode)) return;
  NativePath native(path);
  sys_fchmodat(AT_FDCWD, native.text, status.mode & ~unsigned(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
}
