// The l and v listings: title, one line (brief) or block (verbose) per
// selected entry, and the totals.
#pragma once
#include <cstdint>

// Sums over the listed entries, in 64 bits so they never wrap.
extern uint64_t total_original;
extern uint64_t total_compressed;

void list_title();
void list_entry();
void list_totals();
// "---W" with A, S, H at positions 0..2 and R replacing W, by the DOS bits.
void format_attributes(char* destination, uint16_t mode);
