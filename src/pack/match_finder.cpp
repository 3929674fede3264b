#include "pack/match_finder.h"

#include <bit>

namespace pack {

namespace {

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline uint32_t load24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
inline uint32_t hash_bits(uint32_t value, int bits) { return (value * 0x9E3779B1u) >> (32 - bits); }

// The oldest position a match at `position` may copy from lies 26624 bytes
// back (d = 26623); positions at or below the cut-off are out of reach.
inline int32_t cutoff_of(uint32_t position) { return int32_t(position) - WINDOW_SIZE - 1; }

}  // namespace

HashChainFinder::HashChainFinder(const uint8_t* data)
    : data_(data), head_(size_t(1) << HASH_BITS, NO_POSITION), previous_(LINK_RING_SIZE, NO_POSITION) {}

void HashChainFinder::insert(uint32_t position) {
  uint32_t h = hash_bits(load24(data_ + position), HASH_BITS);
  previous_[position & (LINK_RING_SIZE - 1)] = head_[h];
  head_[h] = int32_t(position);
}

namespace {
inline int match_score(int length, int d) { return length * 8 - int(std::bit_width(uint32_t(d))); }
}  // namespace

int HashChainFinder::find(uint32_t position, int max_length, int nice_length, int chain_limit,
                          int best_length, int& distance) const {
  if (max_length < MIN_MATCH) return best_length;
  if (nice_length > max_length) nice_length = max_length;
  const uint8_t* current = data_ + position;
  const int32_t cutoff = cutoff_of(position);
  int32_t candidate = head_[hash_bits(load24(current), HASH_BITS)];
  if (best_length >= max_length) return best_length;
  int best_score = -1;
  while (candidate > cutoff && chain_limit-- > 0) {
    const uint8_t* m = data_ + candidate;
    // The byte that would make the match longer decides first.
    if (m[best_length] == current[best_length] && m[0] == current[0] && m[1] == current[1]) {
      int length = extend_match(m, current, 2, max_length);
      int d = int(position - uint32_t(candidate)) - 1;
      // Farther matches pay more extra bits: a longer one only wins when
      // its extra bytes outweigh them (about 8 bits a byte).
      if (length > best_length && (best_score < 0 || match_score(length, d) > best_score)) {
        best_length = length;
        best_score = match_score(length, d);
        distance = d;
        if (length >= nice_length) break;
      }
    }
    candidate = previous_[candidate & (LINK_RING_SIZE - 1)];
  }
  return best_length;
}

BinaryTreeFinder::BinaryTreeFinder(const uint8_t* data)
    : data_(data),
      hash3_(size_t(1) << HASH3_BITS, NO_POSITION),
      hash4_(size_t(1) << HASH4_BITS, NO_POSITION),
      children_(size_t(2) * LINK_RING_SIZE, NO_POSITION) {}

// One descent of the tree under the 4-byte hash, which re-roots it at
// `position`: every node met is hung into the new root's smaller or larger
// subtree.  lt_slot/gt_slot are the links still to be filled on each side;
// every node on the smaller side shares at least lt_length bytes with the
// current string and every node on the larger side gt_length, so the
// comparison with the next node may skip min(lt_length, gt_length) bytes.
template <bool REPORT>
int BinaryTreeFinder::advance(uint32_t position, int max_length, int nice_length, int depth, Match* out) {
  const uint8_t* current = data_ + position;
  const int32_t cutoff = cutoff_of(position);
  if (nice_length > max_length) nice_length = max_length;
  int count = 0;
  int best_length = MIN_MATCH - 1;

  // Length-3 matches come from their own single-entry table: a 4-byte hash
  // cannot find them.
  uint32_t h3 = hash_bits(load24(current), HASH3_BITS);
  int32_t candidate = hash3_[h3];
  hash3_[h3] = int32_t(position);
  if (REPORT && candidate > cutoff && load24(data_ + candidate) == load24(current)) {
    best_length = MIN_MATCH;
    out[count++] = Match{uint16_t(MIN_MATCH), uint16_t(position - uint32_t(candidate) - 1)};
  }

  uint32_t h4 = hash_bits(load32(current), HASH4_BITS);
  int32_t node = hash4_[h4];
  hash4_[h4] = int32_t(position);
  int32_t* lt_slot = &children_[2 * (position & (LINK_RING_SIZE - 1))];
  int32_t* gt_slot = lt_slot + 1;
  if (node <= cutoff) {
    *lt_slot = NO_POSITION;
    *gt_slot = NO_POSITION;
    return count;
  }
  int lt_length = 0, gt_length = 0, length = 0;
  for (;;) {
    const uint8_t* m = data_ + node;
    int32_t* node_children = &children_[2 * (node & (LINK_RING_SIZE - 1))];
    if (m[length] == current[length]) {
      length = extend_match(m, current, length + 1, max_length);
      if (REPORT && length > best_length) {
        best_length = length;
        out[count++] = Match{uint16_t(length), uint16_t(position - uint32_t(node) - 1)};
      }
      if (length >= nice_length) {
        // As long as the search goes: the old node is replaced by the new.
        *lt_slot = node_children[0];
        *gt_slot = node_children[1];
        return count;
      }
    }
    if (m[length] < current[length]) {
      *lt_slot = node;
      lt_slot = &node_children[1];
      node = *lt_slot;
      lt_length = length;
      if (gt_length < length) length = gt_length;
    } else {
      *gt_slot = node;
      gt_slot = &node_children[0];
      node = *gt_slot;
      gt_length = length;
      if (lt_length < length) length = lt_length;
    }
    if (node <= cutoff || --depth == 0) {
      *lt_slot = NO_POSITION;
      *gt_slot = NO_POSITION;
      return count;
    }
  }
}

void BinaryTreeFinder::prefetch(uint32_t position) const {
  const uint8_t* p = data_ + position;
  __builtin_prefetch(&hash4_[hash_bits(load32(p), HASH4_BITS)], 1);
  __builtin_prefetch(&hash3_[hash_bits(load24(p), HASH3_BITS)], 1);
}

int BinaryTreeFinder::find_and_insert(uint32_t position, int max_length, int nice_length, int depth,
                                      Match* out) {
  return advance<true>(position, max_length, nice_length, depth, out);
}

void BinaryTreeFinder::insert(uint32_t position, int max_length, int nice_length, int depth) {
  advance<false>(position, max_length, nice_length, depth, nullptr);
}

}  // namespace pack
