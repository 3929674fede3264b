// Finding earlier occurrences of the bytes at a position, within the
// decoder's window: a match may copy from up to 26624 bytes back (distance
// value d = 26623) and be 3 to 256 bytes long.
//
// Two finders over one input held whole in memory (positions are indexes into
// it, below 2^31):
//   HashChainFinder   chains of earlier positions with the same 3-byte hash,
//                     for the lazy and greedy parsers (methods 2 and 3);
//   BinaryTreeFinder  per 4-byte hash a binary tree of earlier positions
//                     ordered by the bytes that follow them, newest at the
//                     root; one descent finds the matches of every length,
//                     for the optimal parser (method 1).
// Both keep links only for the last 32768 positions (a ring indexed by the
// position's low bits), enough for the 26624-byte window: a link to an
// older position is recognised by its value and never followed.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "decode/stream_format.h"

namespace pack {

struct Match {
  uint16_t length;
  uint16_t distance;  // the distance value d: the copy starts d + 1 bytes back
};

// Number of equal bytes of a and b from `start`, at most `limit`.
inline int extend_match(const uint8_t* a, const uint8_t* b, int start, int limit) {
  int length = start;
  while (length + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + length, 8);
    memcpy(&y, b + length, 8);
    if (x != y) return length + __builtin_ctzll(x ^ y) / 8;  // little-endian
    length += 8;
  }
  while (length < limit && a[length] == b[length]) length++;
  return length;
}

constexpr int LINK_RING_BITS = 15;
constexpr int32_t LINK_RING_SIZE = 1 << LINK_RING_BITS;
static_assert(LINK_RING_SIZE > WINDOW_SIZE, "a link must outlive the window");
// No position: below every cut-off.
constexpr int32_t NO_POSITION = -(1 << 30);

class HashChainFinder {
 public:
  explicit HashChainFinder(const uint8_t* data);

  // Enters `position` (at least 3 bytes before the end) into its chain.
  void insert(uint32_t position);
  // The longest match at `position` longer than `best_length`, following at
  // most `chain_limit` links and stopping at `nice_length`; its length (or
  // best_length when none is longer) and its distance value.  The position
  // itself must not be inserted yet.
  int find(uint32_t position, int max_length, int nice_length, int chain_limit, int best_length,
           int& distance) const;

 private:
  static constexpr int HASH_BITS = 15;
  const uint8_t* data_;
  std::vector<int32_t> head_;
  std::vector<int32_t> previous_;
};

class BinaryTreeFinder {
 public:
  explicit BinaryTreeFinder(const uint8_t* data);

  // Finds the matches at `position` and enters it into its tree.  Writes
  // them to `out` in order of strictly growing length (each the nearest one
  // the search met for that length) and returns their number; at most
  // max_length - 2 of them.  max_length is min(256, bytes left) and at least
  // 4; the search ends at a match of nice_length or after `depth` nodes.
  int find_and_insert(uint32_t position, int max_length, int nice_length, int depth, Match* out);
  // Enters `position` without reporting matches (inside a long match).
  void insert(uint32_t position, int max_length, int nice_length, int depth);
  // Asks the memory for the hash table slots of `position` (4 bytes before
  // the end at the latest), a little before they are needed.
  void prefetch(uint32_t position) const;

 private:
  template <bool REPORT>
  int advance(uint32_t position, int max_length, int nice_length, int depth, Match* out);

  static constexpr int HASH3_BITS = 14;
  static constexpr int HASH4_BITS = 15;
  const uint8_t* data_;
  std::vector<int32_t> hash3_;
  std::vector<int32_t> hash4_;
  // Per ring slot: the subtree of smaller strings, then of larger strings.
  std::vector<int32_t> children_;
};

}  // namespace pack
