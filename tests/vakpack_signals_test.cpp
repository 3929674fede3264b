// vakpack leaves nothing behind however a run ends: a closed pipe (SIGPIPE
// as a write error), a file-size limit (SIGXFSZ as a write error), and the
// signals that stop a process (SIGINT, SIGTERM, SIGHUP, SIGQUIT), which
// remove the temporary file and end the run by the same signal.
//
// vakpack runs as a child started here with the signal dispositions a shell
// gives it (the test process itself ignores SIGPIPE, which a child would
// inherit), and no core file.  A run that must be stopped is held in the
// middle: its -v listing goes to a pipe nobody reads, so it blocks once the
// pipe is full, with its temporary file in the output folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/sfx_rig.h"

#ifdef VAKPACK_PROGRAM

namespace {

namespace fs = std::filesystem;

enum class Output {
  kNull,         // /dev/null
  kClosedPipe,   // a pipe whose reading end is closed
  kUnreadPipe,   // a pipe nobody reads
};

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
  std::string temporary_folder;  // TMPDIR
  Output output = Output::kNull;
  long long file_size_limit = -1;
  int signal = 0;     // sent once `watched` holds a file
  std::string watched;
};

struct Outcome {
  bool exited = false;
  int status = -1;
  int signal = 0;
  bool core_dumped = false;
  std::string err;
};

bool holds_something(const std::string& folder) { return fs::exists(folder) && !fs::is_empty(folder); }

Outcome run_vakpack(const Launch& launch) {
  Outcome outcome;
  std::vector<std::string> texts = {VAKPACK_PROGRAM};
  texts.insert(texts.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"TZ=UTC", "TMPDIR=" + launch.temporary_folder};
#if VAVEVA_SANITIZED
  environment.push_back("ASAN_OPTIONS=exitcode=86:abort_on_error=0");
  environment.push_back("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86");
#endif
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);

  int err_pipe[2], out_pipe[2] = {-1, -1};
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return outcome;
  }
  int out_fd = -1;
  if (launch.output == Output::kNull) {
    out_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  } else {
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return outcome;
    }
    out_fd = out_pipe[1];
    if (launch.output == Output::kClosedPipe) {
      close(out_pipe[0]);
      out_pipe[0] = -1;
    }
  }
  pid_t pid = fork();
  if (pid == 0) {
    for (int signal_number : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (launch.file_size_limit >= 0) {
      struct rlimit limit = {rlim_t(launch.file_size_limit), rlim_t(launch.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (chdir(launch.cwd.c_str()) != 0) _exit(126);
    int null_input = open("/dev/null", O_RDONLY);
    dup2(null_input, 0);
    dup2(out_fd, 1);
    dup2(err_pipe[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  close(out_fd);
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return outcome;
  }
  const auto start = std::chrono::steady_clock::now();
  bool sent = false;
  int wait_status = 0;
  for (;;) {
    struct pollfd event = {err_pipe[0], POLLIN, 0};
    if (poll(&event, 1, 20) > 0) {
      char buffer[4096];
      ssize_t got = read(err_pipe[0], buffer, sizeof buffer);
      if (got > 0) outcome.err.append(buffer, size_t(got));
    }
    if (waitpid(pid, &wait_status, WNOHANG) == pid) break;
    if (launch.signal != 0 && !sent && holds_something(launch.watched)) {
      kill(pid, launch.signal);
      sent = true;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
      kill(pid, SIGKILL);
      waitpid(pid, &wait_status, 0);
      ADD_FAILURE() << "vakpack did not end";
      break;
    }
  }
  char buffer[4096];
  ssize_t got;
  while ((got = read(err_pipe[0], buffer, sizeof buffer)) > 0) outcome.err.append(buffer, size_t(got));
  close(err_pipe[0]);
  if (out_pipe[0] >= 0) close(out_pipe[0]);
  outcome.exited = WIFEXITED(wait_status);
  outcome.status = outcome.exited ? WEXITSTATUS(wait_status) : -1;
  outcome.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  outcome.core_dumped = WIFSIGNALED(wait_status) && WCOREDUMP(wait_status);
  if (launch.signal != 0) {
    EXPECT_TRUE(sent) << "no temporary file ever appeared in " << launch.watched;
  }
  return outcome;
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SignalTest : public ::testing::Test {
 protected:
  rig::TempDir dir;
  std::string out = dir.file("out");
  std::string temporary = dir.file("tmp");

  void SetUp() override {
    fs::create_directories(out);
    fs::create_directories(temporary);
    std::string noise(300000, '\0');
    uint32_t state = 1;
    for (char& byte : noise) byte = char((state = state * 1103515245u + 12345u) >> 24);
    write_file(dir.file("tree/noise.bin"), noise);
    // Enough entries that their -v lines overfill a pipe (64 KiB).
    for (int k = 0; k < 3000; k++) write_file(dir.file("tree/many/file" + std::to_string(k)), "x");
  }

  Launch request(const std::vector<std::string>& args) const {
    Launch launch;
    launch.args = args;
    launch.cwd = dir.path();
    launch.temporary_folder = temporary;
    return launch;
  }

  void expect_nothing_left() const {
    EXPECT_TRUE(fs::is_empty(out)) << "the output folder is not empty";
    EXPECT_TRUE(fs::is_empty(temporary)) << "the temporary folder is not empty";
  }
};

// A failed write: status 1, a message that says what could not be written,
// and nothing left.
TEST_F(SignalTest, WriteErrorsEndTheRunCleanly) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Output output;
    long long file_size_limit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"-v listing into a closed pipe", {"-v", "-o", "out/setup.sfx", "tree"}, Output::kClosedPipe, -1,
       "vakpack: cannot write standard output: Broken pipe\n"},
      {"archive into a closed pipe", {"-o", "-", "tree"}, Output::kClosedPipe, -1,
       "vakpack: cannot write standard output: Broken pipe\n"},
      {"file-size limit", {"-m", "0", "-o", "out/setup.sfx", "tree"}, Output::kNull, 100000,
       "vakpack: cannot write 'out/setup.sfx': File too large\n"},
      {"file-size limit, unnamed temporary", {"-m", "0", "-o", "-", "tree"}, Output::kClosedPipe, 100000,
       "vakpack: cannot write standard output: File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch = request(c.args);
    launch.output = c.output;
    launch.file_size_limit = c.file_size_limit;
    Outcome outcome = run_vakpack(launch);
    EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    expect_nothing_left();
  }
}

// A stopping signal: the temporary file goes, and the run ends by that
// signal (SIGQUIT without a core file here: the limit is 0).
TEST_F(SignalTest, StoppingSignalsRemoveTheTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    Launch launch = request({"-v", "-m", "3", "-o", "out/setup.sfx", "tree"});
    launch.output = Output::kUnreadPipe;
    launch.signal = signal_number;
    launch.watched = out;
    Outcome outcome = run_vakpack(launch);
    EXPECT_FALSE(outcome.exited) << "status " << outcome.status << "\n" << outcome.err;
    EXPECT_EQ(outcome.signal, signal_number);
    EXPECT_FALSE(outcome.core_dumped);
    expect_nothing_left();
  }
}

}  // namespace

#endif  // VAKPACK_PROGRAM
