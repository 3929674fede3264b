// The l and v listings: the title before the first listed entry, one line
// (brief) or block (verbose) per listed entry, and the totals.
#pragma once
#include <cstdint>

#include "common/run_options.h"

// Sums over the listed entries, in 64 bits so they never wrap.
struct ListingTotals {
  uint64_t original;
  uint64_t compressed;
};

// Lists the current entry; `listed_before` entries came before it (the
// title comes before the first).  Adds its sizes to `totals`.
void list_entry(const RunOptions& options, int32_t listed_before, ListingTotals& totals);
// The separator and the totals line.
void list_totals(int32_t files_done, const ListingTotals& totals);
