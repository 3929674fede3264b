// The CRC-32 register folded over whole 16-byte blocks with the CPU's
// carry-less multiplication, where x86-64 may have it (the caller checks the
// CPU first).
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#define CRC32_HAVE_CLMUL 1
// Needs n >= 64, a multiple of 16.
uint32_t crc32_fold_clmul(uint32_t reg, const uint8_t* p, size_t n);
#endif
