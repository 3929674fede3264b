#include <gtest/gtest.h>

#include "common/crc32.h"
#include "common/ratio.h"

TEST(Crc32, CheckValue) {
  crc32_make_table();
  const char* text = "123456789";
  EXPECT_EQ(crc32_of(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
}

TEST(Ratio, ListingFigures) {
  EXPECT_EQ(ratio_per_mille(530, 1200), 442);
  EXPECT_EQ(ratio_per_mille(18007, 52480), 343);
  EXPECT_EQ(ratio_per_mille(18537, 53680), 345);
  EXPECT_EQ(ratio_per_mille(100, 1), 34464);
  EXPECT_EQ(ratio_per_mille(5, 0), 0);
}

// Totals take the 32-bit figure, to the digit, while both fit; past that the
// ratio of the 64-bit figures.
TEST(Ratio, TotalsBeyond32Bits) {
  EXPECT_EQ(total_ratio_per_mille(530, 1200), 442u);
  EXPECT_EQ(total_ratio_per_mille(100, 1), 34464u);  // the listing's old wrap, kept below the limit
  EXPECT_EQ(total_ratio_per_mille(20, 4000000000u), 0u);
  EXPECT_EQ(total_ratio_per_mille(3000000000u, 1500000000u), 2000u);
  EXPECT_EQ(total_ratio_per_mille(uint64_t(1) << 40, uint64_t(3) << 40), 333u);
  EXPECT_EQ(total_ratio_per_mille(uint64_t(5) << 33, 0), 0u);
  for (uint32_t part : {0u, 1u, 214748364u, 214748365u, 2147483647u})
    for (uint32_t whole : {1u, 7u, 1200u, 2147483647u})
      EXPECT_EQ(total_ratio_per_mille(part, whole), ratio_per_mille(int32_t(part), int32_t(whole)));
}
