// The default number of compressing jobs: one per processor, at least one,
// and never more than keep vakpack's peak memory within its promise.  The
// processor counts are given here, so a machine of any size is stood for.
#include <gtest/gtest.h>

#include "vakpack/job_count.h"

namespace {

TEST(DefaultJobCount, OnePerProcessorUpToTheMemoryCap) {
  struct Case {
    int processors;
    int jobs;
  };
  const Case cases[] = {
      {0, 1},  // an affinity mask that says nothing
      {1, 1},
      {2, 2},
      {MAX_DEFAULT_JOBS - 1, MAX_DEFAULT_JOBS - 1},
      {MAX_DEFAULT_JOBS, MAX_DEFAULT_JOBS},
      {MAX_DEFAULT_JOBS + 1, MAX_DEFAULT_JOBS},
      {64, MAX_DEFAULT_JOBS},
      {1024, MAX_DEFAULT_JOBS},
  };
  for (const Case& c : cases) EXPECT_EQ(default_job_count(c.processors), c.jobs) << c.processors << " processors";
  // What the help and the README state.
  EXPECT_EQ(MAX_DEFAULT_JOBS, 6);
  EXPECT_LE(FIXED_MEMORY_MIB + MAX_DEFAULT_JOBS * MEMORY_PER_JOB_MIB, MEMORY_PROMISE_MIB);
}

}  // namespace
