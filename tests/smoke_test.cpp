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
