// The output file, written under a temporary name in the same folder and
// renamed into place only when it is complete: a failed or interrupted run
// never leaves a partial file under the output name (nor the temporary file:
// the destructor removes it, and so does the handler of SIGINT, SIGTERM,
// SIGHUP and SIGQUIT, which then ends the process with that signal).  SIGPIPE
// and SIGXFSZ are ignored, so a closed pipe or a file-size limit shows as a
// failed write, which ends the run like any other.
//
// The output "-" is standard output.  The archive is then built in a
// temporary file that has no name (unlinked at once, in $TMPDIR or /tmp) and
// copied to standard output when it is complete: entry headers are patched
// after their data is written, which a pipe cannot take, and a failed run
// writes nothing at all to standard output.  It needs as much free space in
// the temporary folder as the archive takes.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class OutputFile {
 public:
  // Creates the temporary file; throws Failure when the folder is missing,
  // not writable, or `path` names a folder; for "-", when standard output
  // is a terminal.
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends at the end.
  void write(const uint8_t* bytes, size_t count);
  // Overwrites bytes written before, at `offset` (the end stays where it is).
  void patch(uint64_t offset, const uint8_t* bytes, size_t count);
  // Drops everything from `offset` on; writing goes on from there.
  void truncate(uint64_t offset);
  uint64_t size() const { return written_; }
  // Gives the file `permissions` (less the umask), flushes it to disk and
  // renames it to the output path; or copies it to standard output.
  void commit(mode_t permissions);

  bool to_standard_output() const { return standard_output_; }
  // The output as messages name it: 'FILE' or "standard output".
  std::string shown() const;

  // The temporary file's identity, so that a folder walk can leave it out.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  void open_unnamed_temporary();
  void copy_to_standard_output();

  std::string path_;
  bool standard_output_ = false;
  std::string temporary_;  // empty for an unnamed one
  int fd_ = -1;
  uint64_t written_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Installs the handlers that remove the temporary file and restore the
// terminal on SIGINT, SIGTERM, SIGHUP and SIGQUIT, and ignores SIGPIPE and
// SIGXFSZ.
void install_cleanup_handlers();
// The terminal settings to put back if a signal arrives while the password
// is read with echo off (fd -1: none).
void set_terminal_to_restore(int fd, const void* termios_settings);
