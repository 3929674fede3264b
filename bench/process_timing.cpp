/*
 * Runs a program in a forked child and times it with the wall clock and the resource usage wait4
 * returns; best_of repeats any such run and keeps its quickest figures, and load_averages reads
 * the system load.
 */
#include "process_timing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

Timing run_once(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out,
                const std::string& argv0) {
  using Clock = std::chrono::steady_clock;
  Timing t;
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // Exit status 127 marks a failure before exec, which the parent's status check reports as a
    // failed run.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(127);
    dup2(fd, 1);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp still looks up argv[0], so the program run is unchanged while the child sees argv0.
    if (!argv0.empty()) args[0] = const_cast<char*>(argv0.c_str());
    args.push_back(nullptr);
    execvp(argv[0].c_str(), args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  t.max_rss_kib = usage.ru_maxrss;
  t.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return t;
}

Timing best_of(int repeats, const std::function<Timing()>& once) {
  Timing best;
  best.seconds = 1e30;
  for (int i = 0; i < repeats; i++) {
    Timing t = once();
    // The first failed run ends the repeats and is returned as it is.
    if (!t.ok) return t;
    if (t.seconds < best.seconds) {
      // A quicker run wins the wall time, but the least processor time seen so far is kept; a
      // cpu_seconds of 0 in the starting best counts as none yet.
      double cpu = std::min(best.cpu_seconds > 0 ? best.cpu_seconds : 1e30, t.cpu_seconds);
      best = t;
      best.cpu_seconds = cpu;
    } else if (t.cpu_seconds < best.cpu_seconds) {
      best.cpu_seconds = t.cpu_seconds;
    }
  }
  return best;
}

std::string load_averages() {
  char text[128] = {};
  FILE* f = fopen("/proc/loadavg", "r");
  if (f == nullptr) return "unknown";
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  std::string line(text, n);
  // The first three fields.
  size_t end = 0;
  // Each search starts past the last space found, so "1.02 0.87 0.55 1/300 42" ends at the third
  // space (14) and yields "1.02 0.87 0.55".
  for (int field = 0; field < 3 && end != std::string::npos; field++) end = line.find(' ', end + 1);
  return line.substr(0, end);
}
