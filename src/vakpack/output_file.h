// The output file, written under a temporary name in the same folder and
// renamed into place only when it is complete: a failed or interrupted run
// never leaves a partial file under the output name (nor the temporary file:
// the destructor removes it, and so does the handler of SIGINT, SIGTERM and
// SIGHUP, which then ends the process with that signal).
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class OutputFile {
 public:
  // Creates the temporary file; throws Failure when the folder is missing,
  // not writable, or `path` names a folder.
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const uint8_t* bytes, size_t count);
  uint64_t size() const { return written_; }
  // Gives the file `permissions` (less the umask), flushes it to disk and
  // renames it to the output path.
  void commit(mode_t permissions);

  // The temporary file's identity, so that a folder walk can leave it out.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  uint64_t written_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Installs the handlers that remove the temporary file and restore the
// terminal on SIGINT, SIGTERM and SIGHUP.
void install_cleanup_handlers();
// The terminal settings to put back if a signal arrives while the password
// is read with echo off (fd -1: none).
void set_terminal_to_restore(int fd, const void* termios_settings);
