// CRC-32 of ISO 3309 / IEEE 802.3 (reflected, polynomial 0xEDB88320).
//
// A check starts a register at CRC32_START, folds the bytes in order and
// compares the stored value with the register's complement: the stored
// values are therefore standard CRC-32s.  Each check keeps its own register
// (the header reader, the archive search, the data pass).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t CRC32_START = 0xFFFFFFFF;

// Fills the tables; the program's very first step.
void crc32_make_table();
// register = (register >> 8) ^ table[(register ^ byte) & 0xFF] for each
// byte; returns the register.
uint32_t crc32_update(uint32_t crc_register, const uint8_t* bytes, size_t count);
// The standard CRC-32 of a buffer (for the builder and tests).
uint32_t crc32_of(const uint8_t* bytes, size_t count);
