#include "common/ratio.h"

uint16_t ratio_per_mille(int32_t part, int32_t whole) {
  // Scale part by 1000 (or whole down) without leaving 32 bits.
  for (int i = 0; i < 3; i++) {
    if (part > 214748364)
      whole = whole / 10;
    else
      part = int32_t(uint32_t(part) * 10u);
  }
  // Rounding adds whole/2; halve both when that sum would overflow.
  if (int32_t(uint32_t(part) + (uint32_t(whole) >> 1)) < part) {
    part = int32_t(uint32_t(part) >> 1);
    whole = int32_t(uint32_t(whole) >> 1);
  }
  if (whole == 0) return 0;
  // 64-bit division: INT32_MIN / -1 (only from hostile sizes) must not trap.
  int64_t rounded = int32_t(uint32_t(part) + (uint32_t(whole) >> 1));
  return uint16_t(uint64_t(rounded / whole));
}

uint64_t total_ratio_per_mille(uint64_t part, uint64_t whole) {
  // Beyond 31 bits both are halved alike until they fit: the ratio keeps
  // its digits, and the 32-bit steps do the rest.
  while ((part | whole) > 0x7FFFFFFF) {
    part >>= 1;
    whole >>= 1;
  }
  return ratio_per_mille(int32_t(part), int32_t(whole));
}
