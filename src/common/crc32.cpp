#include "common/crc32.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define CRC32_HAVE_CLMUL 1
#endif

uint32_t crc_register;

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

#if CRC32_HAVE_CLMUL
// Carry-less multiplication folds 64 bytes per step: four 128-bit lanes are
// each multiplied by x^(512) mod P (k1, k2) and XORed with the next data;
// then the lanes fold into one (k3, k4), 128 bits fold to 64 and 32 (k5),
// and a Barrett reduction with P and floor(x^64 / P) gives the register.
// All constants are bit-reflected, as the register is.  Needs n >= 64 and
// takes a multiple of 16 bytes; the caller folds the rest byte-wise.
__attribute__((target("pclmul,sse4.1"))) static uint32_t fold_clmul(uint32_t reg, const uint8_t* p,
                                                                     size_t n) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(reg)));
  p += 64;
  n -= 64;
  while (n >= 64) {
    __m128i t1 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
    __m128i t2 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
    __m128i t3 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
    __m128i t4 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
    x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
    x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
    x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, t1), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, t2), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, t3), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, t4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    p += 64;
    n -= 64;
  }
  // Four lanes into one, then any further 16-byte blocks.
  __m128i lanes[3] = {x2, x3, x4};
  for (const __m128i& next : lanes) {
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11), next), t);
  }
  while (n >= 16) {
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                       t);
    p += 16;
    n -= 16;
  }
  // 128 bits to 64, 64 to 32, then Barrett.
  __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), t);
  t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10), low32);
  x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(t, poly, 0x00));
  return uint32_t(_mm_extract_epi32(x1, 1));
}
#endif

void crc32_update_block(const uint8_t* bytes, size_t count) {
  uint32_t reg = crc_register;
#if CRC32_HAVE_CLMUL
  if (have_clmul && count >= 64) {
    size_t whole = count & ~size_t(15);
    reg = fold_clmul(reg, bytes, whole);
    bytes += whole;
    count -= whole;
  }
#endif
  crc_register = fold(reg, bytes, count);
}

uint32_t crc32_of(const uint8_t* bytes, size_t count) {
  if (crc_tables[0][1] == 0) crc32_make_table();
  return ~fold(0xFFFFFFFFu, bytes, count);
}
