/*
 * Counts the processors the affinity mask allows, falling back to the hardware count, and never
 * returns less than 1.
 */
#include "vakpack/job_count.h"

#include <sched.h>

#include <thread>

int available_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? int(count) : 1;
}
