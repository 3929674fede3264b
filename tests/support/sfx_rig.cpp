/*
 * Sets up end-to-end runs of the built program and checks their results. TempDir owns a scratch
 * directory, and make_sfx writes a self-extracting file into it. run_program takes a RunRequest
 * and does the work: it builds argv and envp before forking, and the child changes root,
 * directory, file-size limit and standard handles, then execs. The parent feeds standard input,
 * collects both output pipes with poll, and may send a planned signal or kill on timeout before
 * reaping. ended_with turns a RunResult into one gtest verdict, and the SfxTest helpers fill a
 * request whose working directory is the fixture's directory.
 */
#include "support/sfx_rig.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rig {

namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what is there; false at the end of the pipe.
bool drain(int fd, std::string& into) {
  // Every descriptor passed here is non-blocking, so the loop empties the pipe until EAGAIN (true:
  // more may come later); zero from read means the child closed its end, and the caller then
  // closes ours.
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, size_t(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    return false;  // end, or an error
  }
}

// Everything the child needs is prepared before the fork: between fork and
// exec only async-signal-safe calls are made.
struct ChildSetup {
  // argv and envp hold pointers into the buffers of these strings, so the text vectors must not
  // change once those pointers are taken.
  std::vector<std::string> argument_texts;
  std::vector<char*> argv;
  std::vector<std::string> environment_texts;
  std::vector<char*> envp;
  std::string executable;
};

}  // namespace

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/vaveva-test-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, which needs a writable NUL-terminated buffer
  // rather than the string's own.
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  if (mkdtemp(text.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
    // path_ then stays empty, so the destructor removes nothing.
    return;
  }
  path_ = text.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Extraction tests may leave read-only files and directories behind.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

const char* program_path() { return VAVEVA_PROGRAM; }

bool program_is_padded() {
  struct stat st;
  // Only an exact size match counts; a program of any other length gets a zero prefix in make_sfx.
  return stat(program_path(), &st) == 0 && st.st_size == VAVEVA_PAD_SIZE;
}

void make_sfx(const std::string& path, const ByteVector& archive, size_t header_offset) {
  ByteVector prefix(header_offset, 0);
  if (program_is_padded()) {
    std::ifstream program(program_path(), std::ios::binary);
    ByteVector bytes((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    // Copies min(program size, header_offset) bytes: an offset below the pad size truncates the
    // program, one above it leaves zeros between program and archive.
    std::copy_n(bytes.begin(), std::min(bytes.size(), header_offset), prefix.begin());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(prefix.data()), std::streamsize(prefix.size()));
  out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
  out.close();
  // ASSERT_TRUE returns from this void function on failure, so chmod is then skipped.
  ASSERT_TRUE(out) << "cannot write " << path;
  chmod(path.c_str(), 0755);
}

RunResult run_program(const RunRequest& request) {
  RunResult result;
  // A child that ends before taking all its input must not kill the rig.
  signal(SIGPIPE, SIG_IGN);

  ChildSetup setup;
  // With direct the file itself is exec'd; otherwise the build is exec'd and only argv[0] names
  // the file.
  setup.executable = request.direct ? request.sfx : std::string(program_path());
  setup.argument_texts.push_back(request.sfx);
  for (const std::string& arg : request.args) setup.argument_texts.push_back(arg);
  // Pointers are taken only after every push_back, because growing the vector may move short
  // strings and invalidate their data().
  for (std::string& text : setup.argument_texts) setup.argv.push_back(text.data());
  setup.argv.push_back(nullptr);
  // execve gets only this list, so the child inherits nothing else from the rig's environment.
  if (request.time_zone) setup.environment_texts.push_back("TZ=" + *request.time_zone);
  for (const std::string& text : request.environment) setup.environment_texts.push_back(text);
#if VAVEVA_SANITIZED
  // A sanitizer report ends the run with a status no program ending uses.
  setup.environment_texts.push_back("ASAN_OPTIONS=exitcode=86:abort_on_error=0");
  setup.environment_texts.push_back("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86");
#endif
  for (std::string& text : setup.environment_texts) setup.envp.push_back(text.data());
  setup.envp.push_back(nullptr);

  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps the original pipe ends out of the exec'd child; only the dup2 copies on 0, 1
  // and 2 survive there.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  // kBytes, kBytesOpen and kBytesEndAtSignal feed a pipe; kNull and kClosed open /dev/null
  // instead.
  bool input_pipe = request.input != Input::kNull && request.input != Input::kClosed;
  if (input_pipe && pipe2(in_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  int null_fd = input_pipe ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);

  const Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  if (pid == 0) {
    // Distinct statuses tell a setup failure from the program's own: 125 root change, 126
    // directory or limit, 127 exec.
    if (!request.root.empty() && (chroot(request.root.c_str()) != 0 || chdir("/") != 0)) _exit(125);
    if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) _exit(126);
    if (request.file_size_limit >= 0) {
      struct rlimit limit = {rlim_t(request.file_size_limit), rlim_t(request.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (request.input == Input::kClosed)
      close(0);
    else
      dup2(input_pipe ? in_pipe[0] : null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execve(setup.executable.c_str(), setup.argv.data(), setup.envp.data());
    _exit(127);
  }

  // The parent drops its write ends so each pipe reports its end once the child alone has closed
  // it.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close_fd(null_fd);
  int out_fd = out_pipe[0], err_fd = err_pipe[0], in_fd = -1;
  fcntl(out_fd, F_SETFL, O_NONBLOCK);
  fcntl(err_fd, F_SETFL, O_NONBLOCK);
  if (input_pipe) {
    close(in_pipe[0]);
    in_fd = in_pipe[1];
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  size_t input_done = 0;
  // Only kBytes closes the input when all bytes are written; kBytesOpen keeps it open until the
  // loop ends. The immediate call closes an empty kBytes input at once.
  auto input_finished = [&] {
    if (input_done < request.input_bytes.size()) return;
    if (request.input == Input::kBytes) close_fd(in_fd);
  };
  input_finished();

  // An empty after_output triggers at the start, so the delay counts from start.
  bool trigger_seen = request.signal.signal != 0 && request.signal.after_output.empty();
  Clock::time_point trigger_time = start;

  while (out_fd >= 0 || err_fd >= 0) {
    if (request.signal.signal != 0 && !result.signal_sent && !trigger_seen &&
        result.out.find(request.signal.after_output) != std::string::npos) {
      trigger_seen = true;
      trigger_time = Clock::now();
    }
    // The poll wait is the remaining timeout, shortened to the time left before the signal: a
    // trigger at 500 ms with delay 100, checked at 550 ms, waits 50.
    int wait_ms = request.timeout_ms - elapsed_ms(start);
    if (trigger_seen && !result.signal_sent) {
      int until_signal = request.signal.delay_ms - elapsed_ms(trigger_time);
      if (until_signal <= 0) {
        kill(pid, request.signal.signal);
        result.signal_sent = true;
        if (request.input == Input::kBytesEndAtSignal) close_fd(in_fd);
        // Goes round again without polling, so the new state is re-evaluated at once.
        continue;
      }
      wait_ms = std::min(wait_ms, until_signal);
    }
    if (wait_ms <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }

    pollfd fds[3];
    int count = 0;
    if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
    // POLLOUT is requested only while bytes remain, since a writable pipe would otherwise wake
    // poll constantly.
    bool writing = in_fd >= 0 && input_done < request.input_bytes.size();
    if (writing) fds[count++] = {in_fd, POLLOUT, 0};
    int ready = poll(fds, nfds_t(count), wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (int i = 0; i < count; i++) {
      // A hang-up shows here too; drain then reads the end and the descriptor is closed.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out_fd) {
        if (!drain(out_fd, result.out)) close_fd(out_fd);
      } else if (fds[i].fd == err_fd) {
        if (!drain(err_fd, result.err)) close_fd(err_fd);
      } else if (fds[i].fd == in_fd) {
        ssize_t put = write(in_fd, request.input_bytes.data() + input_done,
                            request.input_bytes.size() - input_done);
        if (put > 0) {
          input_done += size_t(put);
          input_finished();
        } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
          close_fd(in_fd);  // the child is gone
        }
      }
    }
  }
  close_fd(out_fd);
  close_fd(err_fd);
  close_fd(in_fd);

  int status = 0;
  // The child may still run after its output pipes have closed, so reaping polls every 2 ms and
  // still enforces the timeout.
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid failed";
      return result;
    }
    if (!result.timed_out && elapsed_ms(start) > request.timeout_ms) {
      kill(pid, SIGKILL);
      result.timed_out = true;
    }
    usleep(2000);
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string banner(const std::string& name) {
  return "VAVEVA 2.41 - VAK Archive Self-Extractor. " + name +
         " -? for help.\n"
         "Copyright (c) the VAK authors. Free to use and to pass on.\n\n";
}

::testing::AssertionResult ended_with(const RunResult& result, int status, const std::string& out) {
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  // Gathers every mismatch into one message: at most one of timeout, signal or status, then output
  // and standard error, which are always checked.
  bool failed = false;
  if (result.timed_out) {
    failure << "the run did not end and was killed; ";
    failed = true;
  } else if (!result.exited) {
    failure << "the run ended by signal " << result.signal << "; ";
    failed = true;
  } else if (result.status != status) {
    failure << "exit status " << result.status << ", expected " << status << "; ";
    failed = true;
  }
  if (result.out != out) {
    failure << "standard output differs;\n--- expected ---\n" << out << "\n--- actual ---\n" << result.out << "\n---\n";
    failed = true;
  }
  if (!result.err.empty()) {
    failure << "standard error: " << result.err;
    failed = true;
  }
  if (failed) return failure;
  return ::testing::AssertionSuccess();
}

RunRequest SfxTest::request(const std::vector<std::string>& args) const {
  // Apart from sfx, args and cwd, the request keeps its defaults: /dev/null input, TZ=UTC, no
  // signal and a 60-second timeout.
  RunRequest r;
  r.sfx = sfx;
  r.args = args;
  r.cwd = dir.path();
  return r;
}

RunResult SfxTest::run(const std::vector<std::string>& args) const { return run_program(request(args)); }

RunResult SfxTest::run_with_input(const std::vector<std::string>& args, const std::string& input) const {
  RunRequest r = request(args);
  r.input = Input::kBytes;
  r.input_bytes = input;
  return run_program(r);
}

// Copies byte for byte with no encoding, so any value 0–255 round-trips.
std::string bytes_text(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }
ByteVector text_bytes(const std::string& text) { return ByteVector(text.begin(), text.end()); }

}  // namespace rig
