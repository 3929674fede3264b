// CRC-32 of ISO 3309 / IEEE 802.3 (reflected, polynomial 0xEDB88320).
//
// The register is never complemented in place: a check sets crc_register to
// 0xFFFFFFFF, folds the bytes, and compares the stored value with
// ~crc_register.  The stored values are therefore standard CRC-32s.
#pragma once
#include <cstddef>
#include <cstdint>

extern uint32_t crc_register;

// Fills the table; the program's very first step.
void crc32_make_table();
// register = (register >> 8) ^ table[(register ^ byte) & 0xFF] for each byte.
void crc32_update_block(const uint8_t* bytes, size_t count);
// The standard CRC-32 of a buffer (for the builder and tests); leaves
// crc_register alone.
uint32_t crc32_of(const uint8_t* bytes, size_t count);
