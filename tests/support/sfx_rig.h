// End-to-end test rig: self-extracting files in a temporary directory, and a
// runner that starts the built program on them and captures what it prints.
//
// A self-extracting file is the padded program followed by an archive.  Any
// build, also the sanitizer build that is far too big to carry an archive, is
// run on such a file by exec'ing the built program with argv[0] set to the
// file's path: the program reads its archive from the file that argv[0] names.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace rig {

// A fresh directory under $TMPDIR (or /tmp), removed with all its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string file(const std::string& relative) const;

 private:
  std::string path_;
};

// The built program (build/vaveva) and whether it is the padded release
// program, exactly VAVEVA_PAD_SIZE bytes long.
const char* program_path();
bool program_is_padded();

// Writes a self-extracting file: the padded program's bytes (release build)
// or zeros (any other build) up to header_offset, then the archive.  The file
// is made executable.
void make_sfx(const std::string& path, const ByteVector& archive, size_t header_offset = VAVEVA_PAD_SIZE);

// Standard input of a run.
enum class Input {
  kNull,        // /dev/null
  kBytes,       // a pipe: the bytes, then the end of input
  kBytesOpen,   // a pipe: the bytes, then nothing more until the child ends
  kBytesEndAtSignal,  // a pipe: the bytes, then its end right after the signal is sent
  kClosed,      // no standard input at all: handle 0 is closed
};

// A signal sent to the running child: `delay_ms` after its standard output
// first contains `after_output` (or after the start, when that is empty).
struct SignalPlan {
  int signal = 0;  // 0: none
  std::string after_output;
  int delay_ms = 100;
};

struct RunRequest {
  std::string sfx;  // argv[0]
  std::vector<std::string> args;
  std::string cwd;  // empty: the test's own working directory
  Input input = Input::kNull;
  std::string input_bytes;
  SignalPlan signal;
  bool direct = false;  // exec the self-extracting file itself, not the build
  int timeout_ms = 60000;
  // RLIMIT_FSIZE of the child in bytes (as `ulimit -f` sets it); -1 leaves
  // the rig's own limit.
  long long file_size_limit = -1;
  // TZ of the child; none leaves it unset.
  std::optional<std::string> time_zone = std::string("UTC");
  // More NAME=VALUE settings for the child's environment.
  std::vector<std::string> environment;
  // Non-empty: the child makes this directory its root (root only may) and
  // works in it; `sfx` is then a path inside it.
  std::string root;
};

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error (the program never writes there)
  bool exited = false;
  int status = -1;  // exit status when exited
  int signal = 0;   // the terminating signal otherwise
  bool timed_out = false;  // killed by the rig after timeout_ms
  bool signal_sent = false;
};

// fork/exec with environment TZ=UTC (or the request's time zone; plus the
// sanitizers' options in a sanitizer build), standard output and error
// captured.  A child that cannot change its root ends with status 125.
RunResult run_program(const RunRequest& request);

// The banner that starts every run's output; `name` is the base name of the
// self-extracting file.
std::string banner(const std::string& name);

// A gtest assertion: the run ended by itself with `status`, printed exactly
// `out` and nothing on standard error (sanitizer reports land there).
::testing::AssertionResult ended_with(const RunResult& result, int status, const std::string& out);

// Fixture: a temporary working directory holding the self-extracting file
// "setup.sfx".
class SfxTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string sfx = dir.file("setup.sfx");

  void write_sfx(const ByteVector& archive, size_t header_offset = VAVEVA_PAD_SIZE) {
    make_sfx(sfx, archive, header_offset);
  }
  // Runs on setup.sfx in the temporary directory, standard input /dev/null.
  RunResult run(const std::vector<std::string>& args) const;
  // The same with the given bytes on standard input (a pipe, then its end).
  RunResult run_with_input(const std::vector<std::string>& args, const std::string& input) const;
  RunRequest request(const std::vector<std::string>& args) const;

  // "Processing archive: <sfx>\n" (the banner comes before it).
  std::string processing_line() const { return "Processing archive: " + sfx + "\n"; }
};

std::string bytes_text(const ByteVector& bytes);
ByteVector text_bytes(const std::string& text);

}  // namespace rig
