// The system services under the platform layer, one function each, with the
// kernel's conventions: a result below 0 is a negated error number (-EINTR,
// -ENOENT, ...), and structures have the kernel's x86-64 layout.
//
// Two implementations, chosen at link time:
//   system_calls_raw.cpp  - the release program, which links no C library:
//                           each function is the system call itself.
//   system_calls_libc.cpp - sanitizer, test and fuzz builds: the C library's
//                           wrappers, which those tools intercept and check.
// Everything above this file is the same code in every build.
//
// The numeric values of flags (O_*, AT_*, S_*, E*, SIG*, TCGETS, ICANON) are
// the kernel's; the C library's headers below define them with the same
// numbers on Linux, and only those numbers are taken from them.
#pragma once
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>

// The fields of a file's status the program reads.
struct FileStatus {
  uint32_t mode;                  // type and permission bits (S_IF*, S_I*)
  int64_t modification_seconds;   // since 1970-01-01 00:00:00 UTC
};

// A time as the kernel takes it (struct timespec on x86-64).
struct KernelTime {
  int64_t seconds;
  int64_t nanoseconds;
};

// The terminal modes TCGETS fills in (the kernel's struct termios, not the C
// library's larger one).
struct KernelTerminalModes {
  uint32_t input_flags, output_flags, control_flags, local_flags;
  uint8_t line_discipline;
  uint8_t control_characters[19];
};

long sys_read(int handle, void* buffer, size_t count);
long sys_write(int handle, const void* buffer, size_t count);
long sys_openat(int directory, const char* path, int flags, unsigned mode);
long sys_close(int handle);
long sys_lseek(int handle, int64_t offset, int whence);
long sys_fstat(int handle, FileStatus* status);
long sys_fstatat(int directory, const char* path, FileStatus* status, int flags);
long sys_mkdirat(int directory, const char* path, unsigned mode);
long sys_unlinkat(int directory, const char* path, int flags);
long sys_fchmodat(int directory, const char* path, unsigned mode);
long sys_fchmod(int handle, unsigned mode);
// Whether the program may access the path (R_OK...), as the kernel judges.
long sys_faccessat(int directory, const char* path, int mode);
long sys_umask(unsigned mask);
// openat with a way of resolving the path (RESOLVE_* bits): Linux 5.6 and
// later; older kernels answer -ENOSYS.
long sys_openat2(int directory, const char* path, int flags, uint64_t resolve);
// times[0] is the access time, times[1] the modification time; a null path
// with a handle as `directory` sets the times of that open file.
long sys_utimensat(int directory, const char* path, const KernelTime times[2], int flags);
// Fills `destination` without a terminating NUL; returns the length.
long sys_readlinkat(int directory, const char* path, char* destination, size_t capacity);
long sys_ioctl(int handle, unsigned long request, void* argument);
long sys_dup(int handle);
long sys_dup2(int handle, int new_handle);
long sys_nanosleep(const KernelTime* duration);

// Installs `handler` (or SIG_IGN / SIG_DFL) for a signal, with an empty mask
// and no flags: in particular no SA_RESTART, so a blocked read returns
// -EINTR when the signal arrives.
long sys_signal_action(int signal_number, void (*handler)(int));

// Ends the process at once with a status.
[[noreturn]] void sys_exit(int status);

// ---- services of the runtime that are not one system call ---------------------

// The value of an environment variable, or nullptr.
const char* sys_environment(const char* name);

// Memory that stays until exit, or nullptr when there is none left.
void* sys_allocate(size_t size);
// Gives back memory of sys_allocate (nothing in the release program, which
// runs once and keeps its few copies until exit).
void sys_release(void* memory);
