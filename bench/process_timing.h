// Timing whole processes for the benchmarks: wall-clock time, processor time
// (user + system) and peak memory of one child, and the best of several runs.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct Timing {
  double seconds = 0;      // wall clock
  double cpu_seconds = 0;  // user + system time of the process
  long max_rss_kib = 0;    // peak resident memory (getrusage's ru_maxrss)
  bool ok = true;          // exited with status 0
};

// Runs argv (looked up on PATH) in `cwd` (empty: here) with standard output
// to the file `out` and standard input from /dev/null, once.  `argv0`, when
// given, replaces argv[0] as the child sees it.
Timing run_once(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out,
                const std::string& argv0 = "");

// The run with the least wall-clock time of `repeats`, with the least
// processor time of all of them; the first failed run, if any.
Timing best_of(int repeats, const std::function<Timing()>& once);

// The load averages of /proc/loadavg ("1.02 0.87 0.55"), for the record.
std::string load_averages();
