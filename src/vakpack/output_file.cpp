/*
 * Builds the output under a temporary name beside it, or in an unnamed temporary file for standard
 * output, and makes it appear only on commit, either by rename or by copying the bytes to standard
 * output. The constructor records the temporary's name in a fixed buffer and sets a flag so the
 * signal handler can unlink it. Commit and the destructor clear that flag once the name is gone.
 * write appends and counts written_, patch overwrites in place without moving the end, truncate
 * cuts the file and moves the write position, and commit comes last.
 */
#include "vakpack/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "vakpack/failure.h"

namespace {

// Read by the signal handler: fixed buffers, no allocation.
char pending_temporary[4096];
// Set only while the name in pending_temporary exists on disk; it is a sig_atomic_t so the handler
// reads it whole.
volatile sig_atomic_t have_pending_temporary = 0;
// -1 means there is no terminal to restore; only set_terminal_to_restore changes it.
int terminal_fd = -1;
// The signals that end a run: the temporary file is removed first.
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct termios terminal_settings;

// Puts terminal echo back and removes the temporary, then restores the default action and
// re-raises, so the process still ends by the same signal.
void on_signal(int signal_number) {
  if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSANOW, &terminal_settings);
  if (have_pending_temporary) unlink(pending_temporary);
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Writes all `count` bytes, at `offset` (-1: at the file position).
void put_all(int fd, const uint8_t* bytes, size_t count, off_t offset, const std::string& what) {
  while (count > 0) {
    // An offset of -1 appends at the file position; otherwise pwrite is used, which leaves the
    // file position alone, so a patch does not move the append point.
    ssize_t put = offset < 0 ? ::write(fd, bytes, count) : pwrite(fd, bytes, count, offset);
    if (put < 0) {
      // An interrupted call wrote nothing, so it is retried.
      if (errno == EINTR) continue;
      fail_with_errno(what, errno);
    }
    bytes += put;
    count -= size_t(put);
    // After a short write the rest goes on; e.g. 10 bytes at offset 100 with 4 put continues with
    // 6 bytes at 104.
    if (offset >= 0) offset += put;
  }
}

// "a" gives ".", "/a" gives "/", and "x/y/a" gives "x/y".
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
  for (int signal_number : CLEANUP_SIGNALS) sigaction(signal_number, &action, nullptr);
  // A write to a closed pipe then fails with EPIPE, and one past the
  // file-size limit with EFBIG, instead of killing the process with the
  // temporary file still there.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void set_terminal_to_restore(int fd, const void* termios_settings) {
  // The settings are copied, so the caller's struct need not outlive the call; fd -1 keeps the old
  // copy but turns restoring off.
  if (fd >= 0) memcpy(&terminal_settings, termios_settings, sizeof terminal_settings);
  terminal_fd = fd;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path.empty()) throw Failure("the output file name is empty");
  if (path == "-") {
    standard_output_ = true;
    // Checked before any temporary is made, so archive bytes are never sent to a terminal.
    if (isatty(1)) throw Failure("standard output is a terminal: send it to a file or a pipe, or name a file with -o");
    open_unnamed_temporary();
    return;
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw Failure("cannot write " + quoted(path) + ": it is a folder");
  if (!path.empty() && path.back() == '/') throw Failure("cannot write " + quoted(path) + ": not a file name");

  // Beside the output, so that the final rename stays on one file system.
  // The base name is cut so that the temporary name fits NAME_MAX.
  std::string base = base_of(path).substr(0, 200);
  // E.g. "out/a.zip" gives "out/.a.zip.vakpack-XXXXXX", which mkostemp fills in.
  std::string pattern = folder_of(path) + "/." + base + ".vakpack-XXXXXX";
  // The name and its terminating NUL must fit the handler's buffer, hence >=.
  if (pattern.size() >= sizeof pending_temporary) throw Failure("the output path " + quoted(path) + " is too long");
  memcpy(pending_temporary, pattern.c_str(), pattern.size() + 1);
  // The handler may run from here on; it unlinks nothing until the name is
  // real.
  sigset_t block, previous;
  sigemptyset(&block);
  for (int signal_number : CLEANUP_SIGNALS) sigaddset(&block, signal_number);
  // The cleanup signals are blocked while the file is created and the flag is set, so no signal
  // can arrive once the file exists but before the handler knows to remove it.
  sigprocmask(SIG_BLOCK, &block, &previous);
  fd_ = mkostemp(pending_temporary, O_CLOEXEC);
  // Saved before sigprocmask, which may change errno.
  int error = errno;
  if (fd_ >= 0) have_pending_temporary = 1;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd_ < 0) fail_with_errno("cannot create " + quoted(path), error);
  temporary_ = pending_temporary;
  // Identity for device() and inode(); both stay 0 if fstat fails.
  if (fstat(fd_, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
}

// After a successful rename commit, temporary_ is empty and nothing is unlinked; otherwise the
// unfinished temporary is removed here.
OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    have_pending_temporary = 0;
  }
}

std::string OutputFile::shown() const { return standard_output_ ? "standard output" : quoted(path_); }

void OutputFile::open_unnamed_temporary() {
  const char* folder = getenv("TMPDIR");
  std::string where = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  // O_TMPFILE gives a file with no name in the folder, so nothing is left behind however the run
  // ends.
  fd_ = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors are taken to mean O_TMPFILE is not supported; any other error, such as a missing
  // folder, fails below.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string pattern = where + "/.vakpack-XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) unlink(pattern.c_str());
  }
  if (fd_ < 0) fail_with_errno("cannot create a temporary file in " + quoted(where), errno);
  struct stat st;
  if (fstat(fd_, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
}

void OutputFile::write(const uint8_t* bytes, size_t count) {
  put_all(fd_, bytes, count, -1, "cannot write " + shown());
  // written_ counts appended bytes; patch leaves it unchanged because it writes within them.
  written_ += count;
}

void OutputFile::patch(uint64_t offset, const uint8_t* bytes, size_t count) {
  put_all(fd_, bytes, count, off_t(offset), "cannot write " + shown());
}

void OutputFile::truncate(uint64_t offset) {
  // lseek moves the write position to the new end, so the next write continues there instead of
  // leaving a hole.
  if (ftruncate(fd_, off_t(offset)) != 0 || lseek(fd_, off_t(offset), SEEK_SET) < 0)
    fail_with_errno("cannot write " + shown(), errno);
  written_ = offset;
}

void OutputFile::copy_to_standard_output() {
  // A static 64 KiB buffer keeps this large array off the stack.
  static uint8_t buffer[1 << 16];
  for (uint64_t offset = 0; offset < written_;) {
    ssize_t got = pread(fd_, buffer, sizeof buffer, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    // A zero read before written_ is reached means the file is shorter than counted, reported as
    // EIO.
    if (got <= 0) fail_with_errno("cannot read the temporary file back", got < 0 ? errno : EIO);
    offset += uint64_t(got);
    put_all(1, buffer, size_t(got), -1, "cannot write standard output");
  }
}

void OutputFile::commit(mode_t permissions) {
  if (standard_output_) {
    copy_to_standard_output();
    close(fd_);
    fd_ = -1;
    return;
  }
  // umask can only be read by setting it, so the old value is put straight back; e.g. 0666 with
  // umask 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd_, permissions & ~mask) != 0) fail_with_errno("cannot set the permissions of " + quoted(path_), errno);
  // The data reaches the disk before the output name points at it.
  if (fsync(fd_) != 0) fail_with_errno("cannot write " + quoted(path_), errno);
  int fd = fd_;
  fd_ = -1;
  // fd_ is cleared first, so the destructor does not close it again even when close fails.
  if (close(fd) != 0) fail_with_errno("cannot write " + quoted(path_), errno);
  if (rename(temporary_.c_str(), path_.c_str()) != 0) fail_with_errno("cannot create " + quoted(path_), errno);
  // Cleared only after the rename, because the temporary name no longer exists.
  have_pending_temporary = 0;
  temporary_.clear();
}
