// The system services through the C library (sanitizer, test and fuzz
// builds): the sanitizers intercept these wrappers and check the buffers
// handed to them.
#include "platform/system_calls.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

long result_of(long value) { return value < 0 ? -long(errno) : value; }

void copy_status(const struct stat& from, FileStatus* status) {
  status->mode = uint32_t(from.st_mode);
  status->modification_seconds = int64_t(from.st_mtime);
}

}  // namespace

long sys_read(int handle, void* buffer, size_t count) { return result_of(read(handle, buffer, count)); }

long sys_write(int handle, const void* buffer, size_t count) {
  return result_of(write(handle, buffer, count));
}

long sys_openat(int directory, const char* path, int flags, unsigned mode) {
  return result_of(openat(directory, path, flags, mode));
}

long sys_close(int handle) { return result_of(close(handle)); }

long sys_lseek(int handle, int64_t offset, int whence) { return result_of(lseek(handle, offset, whence)); }

long sys_fstat(int handle, FileStatus* status) {
  struct stat st;
  long result = result_of(fstat(handle, &st));
  if (result == 0) copy_status(st, status);
  return result;
}

long sys_fstatat(int directory, const char* path, FileStatus* status, int flags) {
  struct stat st;
  long result = result_of(fstatat(directory, path, &st, flags));
  if (result == 0) copy_status(st, status);
  return result;
}

long sys_mkdirat(int directory, const char* path, unsigned mode) {
  return result_of(mkdirat(directory, path, mode));
}

long sys_unlinkat(int directory, const char* path, int flags) {
  return result_of(unlinkat(directory, path, flags));
}

long sys_fchmodat(int directory, const char* path, unsigned mode) {
  return result_of(fchmodat(directory, path, mode, 0));
}

long sys_fchmod(int handle, unsigned mode) { return result_of(fchmod(handle, mode)); }

long sys_umask(unsigned mask) { return long(umask(mask)); }

long sys_faccessat(int directory, const char* path, int mode) {
  return result_of(faccessat(directory, path, mode, 0));
}

long sys_openat2(int directory, const char* path, int flags, uint64_t resolve) {
  // Tests of the lookup a component at a time make the call fail as an
  // older kernel (ENOSYS) or a system call filter (EPERM) would.  Only this
  // build reads the variable; the release program has no such switch.
  if (const char* forced = getenv("VAVEVA_TEST_OPENAT2_ERROR")) return -atol(forced);
  // The C library may have no wrapper for it yet.
  struct {
    uint64_t flags, mode, resolve;
  } how = {uint64_t(flags), 0, resolve};
  return result_of(syscall(437, directory, path, &how, sizeof how));
}

long sys_utimensat(int directory, const char* path, const KernelTime times[2], int flags) {
  struct timespec native[2];
  for (int i = 0; i < 2; i++) {
    native[i].tv_sec = time_t(times[i].seconds);
    native[i].tv_nsec = long(times[i].nanoseconds);
  }
  if (path == nullptr) return result_of(futimens(directory, native));
  return result_of(utimensat(directory, path, native, flags));
}

long sys_readlinkat(int directory, const char* path, char* destination, size_t capacity) {
  return result_of(readlinkat(directory, path, destination, capacity));
}

long sys_ioctl(int handle, unsigned long request, void* argument) {
  return result_of(ioctl(handle, request, argument));
}

long sys_dup(int handle) { return result_of(dup(handle)); }

long sys_dup2(int handle, int new_handle) { return result_of(dup2(handle, new_handle)); }

long sys_nanosleep(const KernelTime* duration) {
  struct timespec native = {time_t(duration->seconds), long(duration->nanoseconds)};
  return result_of(nanosleep(&native, nullptr));
}

long sys_signal_action(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return result_of(sigaction(signal_number, &action, nullptr));
}

void sys_exit(int status) {
  // exit(), not _exit(): the sanitizers' leak check runs at exit.
  exit(status);
}

const char* sys_environment(const char* name) { return getenv(name); }

void* sys_allocate(size_t size) { return malloc(size); }

void sys_release(void* memory) { free(memory); }
