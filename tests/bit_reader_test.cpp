// The bit reader's refills, wide and byte-wise, in every order and from
// every count: whatever the road, the valid bits are the next bits of the
// data, and the count stays within what a wide refill can shift by.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "decode/bit_reader.h"
#include "decode/window_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The data as one bit string, most significant bit of each byte first; zero
// bits past its end, as the reader supplies them.
uint64_t expected_bits(const Bytes& data, uint64_t from, uint32_t count) {
  uint64_t value = 0;
  for (uint32_t k = 0; k < count; k++) {
    uint64_t bit = from + k;
    uint64_t byte = bit / 8;
    int b = byte < data.size() ? (data[byte] >> (7 - bit % 8)) & 1 : 0;
    value = value << 1 | uint64_t(b);
  }
  return value;
}

class BitReaderTest : public ::testing::Test {
 protected:
  std::string path = testing::TempDir() + "bit_reader_" + std::to_string(getpid()) + ".bin";
  Bytes data;
  BitReader reader = {};

  void open_data(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    data.resize(size);
    for (auto& b : data) b = uint8_t(rng());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(size));
    ASSERT_TRUE(archive_open(path.c_str()));
    header = ArchiveHeader{};
    archive_start_data(uint32_t(size));
    reset_decoder_state();
    reader = BitReader{};
    reader.borrow_buffer();
  }
  void TearDown() override {
    reset_archive_stream();
    remove(path.c_str());
  }
  // The valid bits are the data's bits from `used` on.
  void expect_valid_bits(uint64_t used) {
    ASSERT_LE(reader.count, MAX_VALID_BITS);
    if (reader.count == 0) return;
    EXPECT_EQ(reader.bits >> (64 - reader.count), expected_bits(data, used, reader.count))
        << "after " << used << " bits, count " << reader.count;
  }
};

// A byte-wise refill that starts from a count that is a multiple of 8 used to
// fill the buffer completely (64 bits); the wide refill after it then shifted
// by 64 and moved its cursor by 2^29 bytes.
TEST_F(BitReaderTest, ByteWiseRefillFromAWholeByteCountLeavesRoomForAWideOne) {
  for (uint32_t start_count : {0u, 8u, 16u, 40u, 48u, 56u}) {
    SCOPED_TRACE(start_count);
    open_data(64, start_count);
    uint64_t used = 0;
    reader.refill_slowly();  // from 0, a whole byte count
    ASSERT_GE(reader.count, REFILL_BITS);
    expect_valid_bits(used);
    // Down to the count under test, then the byte-wise road, then at once a
    // wide refill with no bit used in between.
    uint32_t drop = reader.count - start_count;
    reader.consume(int(drop));
    used += drop;
    reader.refill_slowly();
    expect_valid_bits(used);
    ASSERT_GE(reader.end - reader.next, 8);
    reader.refill();
    expect_valid_bits(used);
    reader.return_buffer();
    reset_archive_stream();
  }
}

// Random consumption and refills over data that crosses the archive buffer
// several times: the valid bits always follow the bits used.  Half the
// bits go as the decode loop takes a code, by a lookup entry whose bits
// above the code length (the symbol) are junk to the count until the next
// refill clears them.
TEST_F(BitReaderTest, AnyMixOfRefillsKeepsTheBitString) {
  open_data(3 * ARCHIVE_BUFFER_SIZE + 37, 5);
  std::mt19937 rng(11);
  uint64_t used = 0;
  reader.refill();
  while (used < data.size() * 8) {
    uint32_t take = rng() % (reader.count + 1);
    if (take > 31) take = 31;
    if (rng() % 2 == 0) {
      reader.consume(int(take));
    } else {
      uint32_t count_before = reader.count;
      reader.consume_modulo(take | (rng() % 1024) << COUNT_BITS);
      ASSERT_EQ(reader.count & MAX_VALID_BITS, count_before - take);
    }
    used += take;
    switch (rng() % 4) {
      case 0: reader.refill(); break;
      case 1: reader.refill_slowly(); break;
      case 2: reader.top_up(DECODE_LOOP_BITS); break;
      default: reader.ensure(LOOKAHEAD_BITS); break;
    }
    expect_valid_bits(used);
    if (HasFailure()) return;
  }
  reader.return_buffer();
}

}  // namespace
