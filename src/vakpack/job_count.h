// How many compressing threads (jobs) a run gets when the user does not say:
// one per processor, but no more than keep the run's peak memory within
// MEMORY_PROMISE_MIB, whatever the file's size and the method.
//
// A run's memory is flat in the size of its files (they stream through in
// pieces) and grows with its jobs: each job compresses one piece at a time
// and has one more piece waiting or written behind it.  Peak resident
// memory measured by bench/pack_bench --large 256 --large-jobs 1,2,6,7,8 on
// the benchmark corpus (whose large file runs through text, source code,
// executables and incompressible data), method 1 and --best being the
// largest:
//
//   jobs            1      2      6      7      8
//   method 1     18.4   27.1   62.0   71.7   78.8 MiB
//   --best       19.5   28.2   59.4   69.2   78.7 MiB
//   methods 2, 3 15.5   22.2   44.8   49.2   53.7 MiB
//
// that is about 10 MiB plus 8.6 MiB a job (64 MiB of random bytes, six jobs:
// 57.4 MiB with method 1, 60.1 with --best).  The two constants below round
// those figures up; when the encoder's memory changes, measure again and
// change them, and the cap follows.
#pragma once

// The most a run may hold at its peak with the default number of jobs.
constexpr int MEMORY_PROMISE_MIB = 64;
// What a run holds whatever its jobs: the program it carries, the output's
// buffers, the list of inputs, the reading side's piece.
constexpr int FIXED_MEMORY_MIB = 10;
// What each job adds at its worst (method 1 or --best): the piece and its
// dictionary, the match finder, the parser's matches and path costs for a
// chunk, the compressed bits (the most for incompressible data), and a piece
// waiting behind it, read or compressed and not yet written.
constexpr int MEMORY_PER_JOB_MIB = 9;

// The most jobs the default gives.
constexpr int MAX_DEFAULT_JOBS = (MEMORY_PROMISE_MIB - FIXED_MEMORY_MIB) / MEMORY_PER_JOB_MIB;
static_assert(MAX_DEFAULT_JOBS >= 1, "one job must fit in the promise");
static_assert(FIXED_MEMORY_MIB + MAX_DEFAULT_JOBS * MEMORY_PER_JOB_MIB <= MEMORY_PROMISE_MIB &&
                  FIXED_MEMORY_MIB + (MAX_DEFAULT_JOBS + 1) * MEMORY_PER_JOB_MIB > MEMORY_PROMISE_MIB,
              "the cap is the most jobs that keep within the promise");

// The default number of jobs on a machine with `processors` processors
// available to the run: one per processor, at least 1, at most
// MAX_DEFAULT_JOBS.  An explicit -j N is the user's and is not capped.
constexpr int default_job_count(int processors) {
  return processors < 1 ? 1 : processors > MAX_DEFAULT_JOBS ? MAX_DEFAULT_JOBS : processors;
}

// The processors this process may run on (its affinity mask; at least 1).
int available_processors();
