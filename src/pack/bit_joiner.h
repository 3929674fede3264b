// Joins compressed pieces into one entry's bit string.
//
// A compressed entry is one bit string of blocks with no alignment between
// them, so pieces compressed apart (each a whole number of blocks) can be
// laid end to end at the bit level: the first bit of a piece goes right
// behind the last bit of the piece before it, wherever in a byte that falls.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace pack {

// A bit string, most significant bit of each byte first; the bits behind
// bit_count in the last byte are zero.
struct BitString {
  std::vector<uint8_t> bytes;
  uint64_t bit_count = 0;
};

class BitJoiner {
 public:
  // Appends the first `bit_count` bits of `bytes` (at least that many bits
  // long); every byte that is complete goes to the end of `out`.
  void append(std::span<const uint8_t> bytes, uint64_t bit_count, std::vector<uint8_t>& out);
  void append(const BitString& bits, std::vector<uint8_t>& out) { append(bits.bytes, bits.bit_count, out); }
  // Puts the last, partial byte (zero bits behind) to the end of `out`.
  void finish(std::vector<uint8_t>& out);

 private:
  uint8_t pending_ = 0;   // the top pending_bits_ bits are taken
  int pending_bits_ = 0;  // 0..7
};

}  // namespace pack
