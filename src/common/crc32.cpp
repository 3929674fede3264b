#include "common/crc32.h"

#include <cstring>

#include "common/crc32_clmul.h"

#if CRC32_HAVE_CLMUL
#include <cpuid.h>
#endif

// crc_tables[0] is the classic byte-wise table; crc_tables[k][i] is the CRC
// of byte i followed by k zero bytes, which lets the fold take eight bytes
// per step ("slicing by eight").  The result is the same as folding the bytes
// one at a time.
static uint32_t crc_tables[8][256];
#if CRC32_HAVE_CLMUL
static bool have_clmul;  // the CPU has carry-less multiplication
#endif

void crc32_make_table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crc_tables[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (int k = 1; k < 8; k++)
      crc_tables[k][i] = (crc_tables[k - 1][i] >> 8) ^ crc_tables[0][crc_tables[k - 1][i] & 0xFF];
#if CRC32_HAVE_CLMUL
  unsigned a, b, c, d;
  have_clmul = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (c & bit_SSE4_1);
#endif
}

static uint32_t fold(uint32_t reg, const uint8_t* p, size_t n) {
  const uint32_t(*t)[256] = crc_tables;
  for (; n >= 8; n -= 8, p += 8) {
    uint32_t low, high;
    memcpy(&low, p, 4);  // little-endian: the first byte is the low byte
    memcpy(&high, p + 4, 4);
    low ^= reg;
    reg = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  while (n--) reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xFF];
  return reg;
}

uint32_t crc32_update(uint32_t crc_register, const uint8_t* bytes, size_t count) {
  uint32_t reg = crc_register;
#if CRC32_HAVE_CLMUL
  if (have_clmul && count >= 64) {
    size_t whole = count & ~size_t(15);
    reg = crc32_fold_clmul(reg, bytes, whole);
    bytes += whole;
    count -= whole;
  }
#endif
  return fold(reg, bytes, count);
}

uint32_t crc32_of(const uint8_t* bytes, size_t count) {
  if (crc_tables[0][1] == 0) crc32_make_table();
  return ~fold(CRC32_START, bytes, count);
}
