/*
 * Flushes pending bits as whole bytes first, then the last partial byte padded with zeros.
 */
#include "pack/bit_writer.h"

namespace pack {

void BitWriter::finish() {
  while (pending_ >= 8) {
    pending_ -= 8;
    out_.push_back(uint8_t(accumulator_ >> pending_));
  }
  if (pending_ > 0) out_.push_back(uint8_t(accumulator_ << (8 - pending_)));
  pending_ = 0;
  accumulator_ = 0;
}

}  // namespace pack
