// The compressed stream's bit order: one bit string, the most significant bit
// of each byte first, as the decoder's bit reader takes it apart.  Values are
// written most significant bit first; the last byte is padded with zero bits.
#pragma once
#include <cstdint>
#include <vector>

namespace pack {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Appends the low `count` (0..16) bits of `value`, highest first.
  void put(uint32_t value, int count) {
    accumulator_ = (accumulator_ << count) | (value & ((1u << count) - 1));
    pending_ += count;
    if (pending_ >= 32) {
      pending_ -= 32;
      uint32_t word = uint32_t(accumulator_ >> pending_);
      out_.push_back(uint8_t(word >> 24));
      out_.push_back(uint8_t(word >> 16));
      out_.push_back(uint8_t(word >> 8));
      out_.push_back(uint8_t(word));
    }
  }

  // Writes out what is pending, the last byte filled up with zero bits.
  void finish();

  // Bits written so far.
  uint64_t bit_count() const { return uint64_t(out_.size()) * 8 + uint64_t(pending_); }

 private:
  std::vector<uint8_t>& out_;
  // The pending bits are the low `pending_` bits (< 32 between calls).
  uint64_t accumulator_ = 0;
  int pending_ = 0;
};

}  // namespace pack
