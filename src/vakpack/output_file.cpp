#include "vakpack/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "vakpack/failure.h"

namespace {

// Read by the signal handler: fixed buffers, no allocation.
char pending_temporary[4096];
volatile sig_atomic_t have_pending_temporary = 0;
int terminal_fd = -1;
struct termios terminal_settings;

void on_signal(int signal_number) {
  if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSANOW, &terminal_settings);
  if (have_pending_temporary) unlink(pending_temporary);
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void fail_with_errno(const std::string& what, int error) { throw Failure(what + ": " + strerror(error)); }

void install_cleanup_handlers() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void set_terminal_to_restore(int fd, const void* termios_settings) {
  if (fd >= 0) memcpy(&terminal_settings, termios_settings, sizeof terminal_settings);
  terminal_fd = fd;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path.empty()) throw Failure("the output file name is empty");
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw Failure("cannot write " + quoted(path) + ": it is a folder");
  if (!path.empty() && path.back() == '/') throw Failure("cannot write " + quoted(path) + ": not a file name");

  // Beside the output, so that the final rename stays on one file system.
  // The base name is cut so that the temporary name fits NAME_MAX.
  std::string base = base_of(path).substr(0, 200);
  std::string pattern = folder_of(path) + "/." + base + ".vakpack-XXXXXX";
  if (pattern.size() >= sizeof pending_temporary) throw Failure("the output path " + quoted(path) + " is too long");
  memcpy(pending_temporary, pattern.c_str(), pattern.size() + 1);
  // The handler may run from here on; it unlinks nothing until the name is
  // real.
  sigset_t block, previous;
  sigemptyset(&block);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, signal_number);
  sigprocmask(SIG_BLOCK, &block, &previous);
  fd_ = mkostemp(pending_temporary, O_CLOEXEC);
  int error = errno;
  if (fd_ >= 0) have_pending_temporary = 1;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd_ < 0) fail_with_errno("cannot create " + quoted(path), error);
  temporary_ = pending_temporary;
  if (fstat(fd_, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    have_pending_temporary = 0;
  }
}

void OutputFile::write(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t put = ::write(fd_, bytes, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail_with_errno("cannot write " + quoted(path_), errno);
    }
    bytes += put;
    count -= size_t(put);
    written_ += uint64_t(put);
  }
}

void OutputFile::commit(mode_t permissions) {
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd_, permissions & ~mask) != 0) fail_with_errno("cannot set the permissions of " + quoted(path_), errno);
  if (fsync(fd_) != 0) fail_with_errno("cannot write " + quoted(path_), errno);
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) fail_with_errno("cannot write " + quoted(path_), errno);
  if (rename(temporary_.c_str(), path_.c_str()) != 0) fail_with_errno("cannot create " + quoted(path_), errno);
  have_pending_temporary = 0;
  temporary_.clear();
}
