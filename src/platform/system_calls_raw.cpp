// The system services as x86-64 Linux system calls, for the release program,
// which links no C library.  Every call used here exists since Linux 2.6.22
// at the latest, well before the 3.2 the program promises.
//
// A system call takes its number in rax and up to six arguments in rdi, rsi,
// rdx, r10, r8, r9; it returns in rax (a negated error number on failure) and
// overwrites rcx and r11.  Adding a call costs one line with system_call(),
// which passes four arguments (a call that takes five or six would add r8
// and r9 to it).
#include "platform/system_calls.h"

#include <sys/syscall.h>

namespace {

inline long system_call(long number, long first = 0, long second = 0, long third = 0, long fourth = 0) {
  register long fourth_register __asm__("r10") = fourth;
  long result;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(first), "S"(second), "d"(third), "r"(fourth_register)
                   : "rcx", "r11", "memory");
  return result;
}

template <typename Pointer>
long word(Pointer value) {
  return reinterpret_cast<long>(value);
}

// The kernel's struct stat on x86-64.
struct KernelStat {
  uint64_t device, inode, link_count;
  uint32_t mode, user, group, padding;
  uint64_t special_device;
  int64_t size, block_size, blocks;
  uint64_t access_seconds, access_nanoseconds;
  uint64_t modification_seconds, modification_nanoseconds;
  uint64_t change_seconds, change_nanoseconds;
  int64_t reserved[3];
};
static_assert(sizeof(KernelStat) == 144);

long status_result(long result, const KernelStat& from, FileStatus* status) {
  if (result == 0) {
    status->mode = from.mode;
    status->modification_seconds = int64_t(from.modification_seconds);
  }
  return result;
}

// The kernel's struct open_how, and openat2's number (the C library's
// headers may be older than the call).
struct KernelOpenHow {
  uint64_t flags, mode, resolve;
};
constexpr long SYS_openat2_number = 437;

// The kernel's struct sigaction.  The kernel returns from a handler through
// the restorer, which must make the rt_sigreturn call: the C library
// supplies one, so this program supplies its own.
struct KernelSignalAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  uint64_t mask;
};
constexpr unsigned long SIGNAL_RESTORER_FLAG = 0x04000000;  // SA_RESTORER

extern "C" void runtime_signal_return();
static_assert(SYS_rt_sigreturn == 15);
__asm__(
    ".text\n"
    ".type runtime_signal_return, @function\n"
    "runtime_signal_return:\n"
    "  mov $15, %eax\n"  // SYS_rt_sigreturn
    "  syscall\n");

}  // namespace

long sys_read(int handle, void* buffer, size_t count) {
  return system_call(SYS_read, handle, word(buffer), long(count));
}

long sys_write(int handle, const void* buffer, size_t count) {
  return system_call(SYS_write, handle, word(buffer), long(count));
}

long sys_openat(int directory, const char* path, int flags, unsigned mode) {
  return system_call(SYS_openat, directory, word(path), flags, mode);
}

long sys_close(int handle) { return system_call(SYS_close, handle); }

long sys_lseek(int handle, int64_t offset, int whence) { return system_call(SYS_lseek, handle, offset, whence); }

long sys_fstat(int handle, FileStatus* status) {
  KernelStat st;
  return status_result(system_call(SYS_fstat, handle, word(&st)), st, status);
}

long sys_fstatat(int directory, const char* path, FileStatus* status, int flags) {
  KernelStat st;
  return status_result(system_call(SYS_newfstatat, directory, word(path), word(&st), flags), st, status);
}

long sys_mkdirat(int directory, const char* path, unsigned mode) {
  return system_call(SYS_mkdirat, directory, word(path), mode);
}

long sys_unlinkat(int directory, const char* path, int flags) {
  return system_call(SYS_unlinkat, directory, word(path), flags);
}

long sys_fchmodat(int directory, const char* path, unsigned mode) {
  return system_call(SYS_fchmodat, directory, word(path), mode);
}

long sys_fchmod(int handle, unsigned mode) { return system_call(SYS_fchmod, handle, mode); }

long sys_umask(unsigned mask) { return system_call(SYS_umask, mask); }

long sys_faccessat(int directory, const char* path, int mode) {
  return system_call(SYS_faccessat, directory, word(path), mode);
}

long sys_openat2(int directory, const char* path, int flags, uint64_t resolve) {
  KernelOpenHow how = {uint64_t(flags), 0, resolve};
  return system_call(SYS_openat2_number, directory, word(path), word(&how), sizeof how);
}

long sys_utimensat(int directory, const char* path, const KernelTime times[2], int flags) {
  return system_call(SYS_utimensat, directory, word(path), word(times), flags);
}

long sys_readlinkat(int directory, const char* path, char* destination, size_t capacity) {
  return system_call(SYS_readlinkat, directory, word(path), word(destination), long(capacity));
}

long sys_ioctl(int handle, unsigned long request, void* argument) {
  return system_call(SYS_ioctl, handle, long(request), word(argument));
}

long sys_dup(int handle) { return system_call(SYS_dup, handle); }

long sys_dup2(int handle, int new_handle) { return system_call(SYS_dup2, handle, new_handle); }

long sys_nanosleep(const KernelTime* duration) { return system_call(SYS_nanosleep, word(duration), 0); }

long sys_signal_action(int signal_number, void (*handler)(int)) {
  KernelSignalAction action = {handler, SIGNAL_RESTORER_FLAG, runtime_signal_return, 0};
  return system_call(SYS_rt_sigaction, signal_number, word(&action), 0, sizeof action.mask);
}

// Memory for the program's few lasting copies (the file specifications: at
// most 64 of at most 512 bytes) from a pool of its own.
void* sys_allocate(size_t size) {
  static uint8_t pool[65536];
  static size_t used;
  size = (size + 15) & ~size_t(15);
  if (size > sizeof pool - used) return nullptr;
  used += size;
  return pool + used - size;
}

void sys_release(void*) {}

void sys_exit(int status) {
  for (;;) system_call(SYS_exit_group, status);
}
