#include "pack/bit_joiner.h"

namespace pack {

void BitJoiner::append(std::span<const uint8_t> bytes, uint64_t bit_count, std::vector<uint8_t>& out) {
  const size_t whole = size_t(bit_count / 8);
  const int rest = int(bit_count % 8);
  int taken = pending_bits_;
  if (taken == 0) {
    out.insert(out.end(), bytes.begin(), bytes.begin() + long(whole));
  } else {
    // Each byte is split: its top 8 - taken bits complete the pending byte,
    // its low `taken` bits start the next one.
    out.reserve(out.size() + whole);
    for (size_t k = 0; k < whole; k++) {
      uint8_t byte = bytes[k];
      out.push_back(uint8_t(pending_ | (byte >> taken)));
      pending_ = uint8_t(byte << (8 - taken));
    }
  }
  if (rest != 0) {
    uint8_t byte = uint8_t(bytes[whole] & (0xFF << (8 - rest)));
    pending_ = uint8_t(pending_ | (byte >> taken));
    if (taken + rest >= 8) {
      out.push_back(pending_);
      pending_ = uint8_t(byte << (8 - taken));
      taken = taken + rest - 8;
    } else {
      taken += rest;
    }
  }
  pending_bits_ = taken;
}

void BitJoiner::finish(std::vector<uint8_t>& out) {
  if (pending_bits_ > 0) out.push_back(pending_);
  pending_ = 0;
  pending_bits_ = 0;
}

}  // namespace pack
