// POSIX implementation of the platform seam (Linux, glibc).
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "archive/archive_format.h"

// ---- paths ------------------------------------------------------------------

namespace {

// A DOS-form path as a native path: '\' becomes '/'.  Paths longer than the
// program's own limit never reach here; the extra room is for safety only.
struct NativePath {
  char text[PATH_CAPACITY * 2];
  explicit NativePath(const char* dos) {
    size_t i = 0;
    for (; dos[i] != '\0' && i + 1 < sizeof text; i++) text[i] = dos[i] == '\\' ? '/' : dos[i];
    text[i] = '\0';
  }
};

volatile sig_atomic_t break_signal = 0;
ExitHook exit_hook = nullptr;
bool waiting_enabled = true;
int saved_stdout = -1;

void record_break(int signal_number) { break_signal = signal_number; }

}  // namespace

// ---- process ----------------------------------------------------------------

void platform_exit(int status) {
  if (exit_hook != nullptr) exit_hook(status);
  exit(status);
}

void platform_set_exit_hook(ExitHook hook) { exit_hook = hook; }

void platform_at_exit(void (*function)()) { atexit(function); }

void platform_own_path(char* destination, size_t capacity, const char* argv0) {
  if (argv0 != nullptr && strchr(argv0, '/') != nullptr) {
    snprintf(destination, capacity, "%s", argv0);
    return;
  }
  ssize_t n = readlink("/proc/self/exe", destination, capacity - 1);
  if (n < 0) {
    snprintf(destination, capacity, "%s", argv0 != nullptr ? argv0 : "VAVEVA.EXE");
    return;
  }
  destination[n] = '\0';
}

void platform_wait_seconds(unsigned seconds) {
  if (waiting_enabled) sleep(seconds);
}

void platform_set_waiting(bool enabled) { waiting_enabled = enabled; }

// ---- interruption -------------------------------------------------------------

void platform_install_break_handler() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = record_break;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked console read returns
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

bool platform_break_pending() { return break_signal != 0; }

void platform_ignore_breaks() {
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
}

// ---- console ----------------------------------------------------------------

bool platform_stdin_is_raw() {
  struct stat st;
  if (fstat(0, &st) != 0) return true;
  if (!isatty(0)) return false;
  struct termios mode;
  if (tcgetattr(0, &mode) != 0) return true;
  return (mode.c_lflag & ICANON) == 0;
}

int platform_read_stdin_byte() {
  int c = getchar();
  if (c != EOF) return c;
  if (ferror(stdin) && errno == EINTR) {
    clearerr(stdin);
    return CONSOLE_INTERRUPTED;
  }
  return CONSOLE_EOF;
}

bool platform_stdout_is_terminal() { return isatty(1) != 0; }

void platform_stdout_to_null() {
  fflush(stdout);
  saved_stdout = dup(1);
  if (freopen("/dev/null", "w", stdout) == nullptr) return;
}

void platform_stdout_restore() {
  if (saved_stdout < 0) return;
  fflush(stdout);
  dup2(saved_stdout, 1);
  close(saved_stdout);
  saved_stdout = -1;
}

// ---- files ------------------------------------------------------------------------

int platform_open_read(const char* path) {
  NativePath native(path);
  return open(native.text, O_RDONLY | O_CLOEXEC);
}

int platform_open_write(const char* path) {
  NativePath native(path);
  struct stat st;
  if (stat(native.text, &st) == 0) {
    // A read-only file stays read-only even for root; a directory is no file.
    if ((st.st_mode & S_IWUSR) == 0 || S_ISDIR(st.st_mode)) return -1;
  }
  return open(native.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

long platform_read(int handle, void* buffer, size_t n) {
  for (;;) {
    ssize_t got = read(handle, buffer, n);
    if (got >= 0) return long(got);
    if (errno != EINTR) return -1;
  }
}

bool platform_write(int handle, const void* buffer, size_t n) {
  const char* p = static_cast<const char*>(buffer);
  while (n > 0) {
    ssize_t put = write(handle, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    p += put;
    n -= size_t(put);
  }
  return true;
}

bool platform_seek(int handle, uint64_t offset) {
  return lseek(handle, off_t(offset), SEEK_SET) != off_t(-1);
}

void platform_close(int handle) {
  if (handle >= 0) close(handle);
}

bool platform_exists(const char* path) {
  NativePath native(path);
  struct stat st;
  return stat(native.text, &st) == 0;
}

bool platform_find_first(const char* path, uint8_t* attributes) {
  NativePath native(path);
  struct stat st;
  if (stat(native.text, &st) != 0) return false;
  uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= ATTR_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) a |= ATTR_READ_ONLY;
  *attributes = a;
  return true;
}

bool platform_make_directory(const char* path) {
  NativePath native(path);
  return mkdir(native.text, 0777) == 0;
}

void platform_delete(const char* path) {
  NativePath native(path);
  unlink(native.text);
}

// DOS date-times cover 1980-01-01 00:00:00 to 2107-12-31 23:59:58 local time.
static uint32_t to_dos_date_time(time_t t) {
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  if (year > 2107)
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  return (uint32_t(year - 1980) << 25) | (uint32_t(local.tm_mon + 1) << 21) |
         (uint32_t(local.tm_mday) << 16) | (uint32_t(local.tm_hour) << 11) |
         (uint32_t(local.tm_min) << 5) | uint32_t(local.tm_sec / 2);
}

uint32_t platform_file_time(const char* path) {
  NativePath native(path);
  int fd = open(native.text, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  uint32_t result = 0;
  if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) result = to_dos_date_time(st.st_mtime);
  close(fd);
  return result;
}

void platform_set_file_time(const char* path, uint32_t dos_date_time) {
  NativePath native(path);
  int fd = open(native.text, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct tm local;
  memset(&local, 0, sizeof local);
  local.tm_year = int((dos_date_time >> 25) & 0x7F) + 80;
  local.tm_mon = int((dos_date_time >> 21) & 0x0F) - 1;
  local.tm_mday = int((dos_date_time >> 16) & 0x1F);
  local.tm_hour = int((dos_date_time >> 11) & 0x1F);
  local.tm_min = int((dos_date_time >> 5) & 0x3F);
  local.tm_sec = int(dos_date_time & 0x1F) * 2;
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  if (t != time_t(-1)) {
    struct timespec times[2];
    times[0].tv_sec = t;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    futimens(fd, times);
  }
  close(fd);
}

void platform_set_attributes(const char* path, uint16_t attributes) {
  if ((attributes & ATTR_READ_ONLY) == 0) return;
  NativePath native(path);
  struct stat st;
  if (stat(native.text, &st) != 0 || S_ISDIR(st.st_mode)) return;
  chmod(native.text, st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
}
