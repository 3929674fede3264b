#include "common/crc32.h"

uint32_t crc_register;

static uint32_t crc_table[256];

void crc32_make_table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crc_table[i] = c;
  }
}

static uint32_t fold(uint32_t reg, const uint8_t* p, size_t n) {
  while (n--) reg = (reg >> 8) ^ crc_table[(reg ^ *p++) & 0xFF];
  return reg;
}

void crc32_update_block(const uint8_t* bytes, size_t count) {
  crc_register = fold(crc_register, bytes, count);
}

uint32_t crc32_of(const uint8_t* bytes, size_t count) {
  if (crc_table[1] == 0) crc32_make_table();
  return ~fold(0xFFFFFFFFu, bytes, count);
}
