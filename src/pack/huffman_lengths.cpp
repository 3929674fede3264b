#include "pack/huffman_lengths.h"

#include <algorithm>
#include <cassert>

namespace pack {

namespace {

constexpr int MAX_SYMBOLS = 512;
constexpr int MAX_LENGTH = 16;

}  // namespace

// Package-merge (the coin collector's problem).  With the m used symbols as
// coins sorted by weight, level 1 holds the coins; each further level merges
// the coins with the pairs ("packages") of the level below.  The cheapest
// 2m - 2 items of the top level decide the code: every coin taken at some
// level adds 1 to its symbol's length, and every package taken takes its two
// items at the level below.  Within a level the taken items are a prefix of
// the sorted list, and the coins in a prefix are the lightest ones, so only
// counts need to be followed down.
void limited_code_lengths(const uint64_t* frequencies, int n, int max_length, uint8_t* lengths) {
  assert(n <= MAX_SYMBOLS && max_length <= MAX_LENGTH);
  int symbols[MAX_SYMBOLS];
  int m = 0;
  for (int s = 0; s < n; s++) {
    lengths[s] = 0;
    if (frequencies[s] != 0) symbols[m++] = s;
  }
  if (m == 0) return;
  if (m <= 2) {
    for (int k = 0; k < m; k++) lengths[symbols[k]] = 1;
    return;
  }
  std::sort(symbols, symbols + m, [&](int a, int b) {
    return frequencies[a] != frequencies[b] ? frequencies[a] < frequencies[b] : a < b;
  });
  uint64_t coins[MAX_SYMBOLS];
  for (int k = 0; k < m; k++) coins[k] = frequencies[symbols[k]];

  // For each level, the number of coins among the first i items is needed;
  // keep per level a bit per item: coin (1) or package (0).
  const int keep = 2 * m - 2;
  static thread_local uint64_t weights[2][2 * MAX_SYMBOLS];
  static thread_local bool is_coin[MAX_LENGTH + 1][2 * MAX_SYMBOLS];
  int size[MAX_LENGTH + 1];
  uint64_t* below = weights[0];
  uint64_t* current = weights[1];
  for (int k = 0; k < m; k++) {
    below[k] = coins[k];
    is_coin[1][k] = true;
  }
  size[1] = m;
  for (int level = 2; level <= max_length; level++) {
    int packages = size[level - 1] / 2;
    int c = 0, p = 0, out = 0;
    while (out < keep && (c < m || p < packages)) {
      uint64_t package_weight = p < packages ? below[2 * p] + below[2 * p + 1] : 0;
      // A coin goes first on equal weight: shorter codes for the package's
      // lighter symbols are no better, and this keeps the result stable.
      if (c < m && (p >= packages || coins[c] <= package_weight)) {
        current[out] = coins[c++];
        is_coin[level][out++] = true;
      } else {
        current[out] = package_weight;
        is_coin[level][out++] = false;
        p++;
      }
    }
    size[level] = out;
    std::swap(below, current);
  }

  int taken = keep;
  for (int level = max_length; level >= 1 && taken > 0; level--) {
    assert(taken <= size[level]);
    int coins_taken = 0;
    for (int i = 0; i < taken; i++) coins_taken += is_coin[level][i];
    for (int k = 0; k < coins_taken; k++) lengths[symbols[k]]++;
    taken = 2 * (taken - coins_taken);
  }
}

void canonical_codes(const uint8_t* lengths, int n, uint16_t* codes) {
  int count[MAX_LENGTH + 1] = {};
  for (int s = 0; s < n; s++) count[lengths[s]]++;
  count[0] = 0;
  uint32_t next[MAX_LENGTH + 2];
  uint32_t code = 0;
  for (int length = 1; length <= MAX_LENGTH; length++) {
    code = (code + uint32_t(count[length - 1])) << 1;
    next[length] = code;
  }
  for (int s = 0; s < n; s++)
    codes[s] = lengths[s] == 0 ? 0 : uint16_t(next[lengths[s]]++);
}

}  // namespace pack
