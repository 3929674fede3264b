// The CRC-32 fold takes several bytes per step (slicing, or carry-less
// multiplication where the CPU has it); it must give the register a
// bit-at-a-time fold gives, for every length, alignment and start value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/crc32.h"

static uint32_t bitwise_fold(uint32_t reg, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    reg ^= p[i];
    for (int k = 0; k < 8; k++) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

TEST(Crc32Fold, MatchesBitwiseFoldForEveryLengthAndAlignment) {
  crc32_make_table();
  std::vector<uint8_t> bytes(70000);
  srand(7);
  for (auto& b : bytes) b = uint8_t(rand());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; n++) lengths.push_back(n);
  for (size_t n : {1023u, 1024u, 26623u, 26624u, 26625u, 69990u}) lengths.push_back(n);
  for (size_t n : lengths)
    for (size_t offset = 0; offset < 4; offset++) {
      uint32_t start = uint32_t(rand()) * 2654435761u;
      ASSERT_EQ(crc32_update(start, bytes.data() + offset, n), bitwise_fold(start, bytes.data() + offset, n))
          << "length " << n << " offset " << offset;
    }
}
