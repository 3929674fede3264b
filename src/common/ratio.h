// part/whole in thousandths, rounded to nearest, in 32-bit arithmetic that
// cannot overflow; 0 for a zero whole.  The result wraps at 16 bits (the
// listing shows a ratio of 100 to 1 as 34.464).
#pragma once
#include <cstdint>

uint16_t ratio_per_mille(int32_t part, int32_t whole);

// The same for 64-bit totals.  While both fit a signed 32-bit number the
// result is ratio_per_mille's, to the digit; beyond that both are scaled
// down alike first, so the totals never wrap into a wrong figure.
uint64_t total_ratio_per_mille(uint64_t part, uint64_t whole);
