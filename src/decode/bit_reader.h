// The compressed data as one bit string, most significant bit of each byte
// first.
//
// bit_buffer holds the unused bits left-aligned (bit 63 is the next one) and
// bit_count says how many are valid; after every operation at least 16 are,
// so the top 16 bits are always the next 16 bits of the stream, which the
// decoders use to index their tables before they say how many bits a code
// took.  Refills take up to 8 bytes at once straight from the archive buffer.
//
// The reader never reads past the entry's data: compressed_size counts the
// bytes left, and once it is 0 the reader supplies zero bytes (ungarbled too,
// for a garbled entry); a file cut inside the data gives 0xFF bytes.
//
// The format fixes where the archive stands after an entry: as if bytes were
// fetched one at a time and only when more than the 16 look-ahead bits were
// needed, that is (bits used + 16) / 8 rounded up.  finish_bit_reader gives
// back what the wide refills read beyond that, so a well-formed entry still
// ends with exactly two zero bytes fetched past its data and the archive on
// the next header.
#pragma once
#include <cstdint>

#include "archive/archive.h"
#include "archive/archive_stream.h"

struct BitReader {
  uint64_t bits;        // bit_buffer
  uint32_t count;       // bit_count: valid bits in `bits`
  const uint8_t* next;  // the next data byte in the archive buffer
  // End of the entry's data held in the buffer; for a garbled entry `next`
  // itself, so that every refill takes the byte-wise, ungarbling road.
  const uint8_t* end;

  // The next n (1..16) bits as a number, without using them.
  uint32_t peek(int n) const { return uint32_t(bits >> (64 - n)); }
  void consume(int n) {
    bits <<= n;
    count -= uint32_t(n);
  }
  // Refills to at least 56 valid bits: eight bytes at once straight from
  // the archive buffer when it holds them, else byte by byte.
  __attribute__((always_inline)) void refill() {
    if (end - next >= 8) {
      uint64_t v;
      __builtin_memcpy(&v, next, 8);
      v = __builtin_bswap64(v);
      // Whole bytes that fit are taken.  The bits below them belong to the
      // next byte, not yet taken: every later refill ORs in those same bits
      // again, so they do no harm, and nothing reads bits past `count`.
      bits |= v >> count;
      next += (63 - count) >> 3;
      count |= 56;  // the same as adding 8 for each byte taken
      return;
    }
    *this = refill_slowly(*this);
  }
  // Keeps at least `needed` (<= 56) bits valid.  While the buffer holds
  // eight more bytes it refills whatever the count, which keeps a branch on
  // the count out of the decode loop; near the end of the buffer or of the
  // data it refills only when the bits are needed.
  __attribute__((always_inline)) void top_up(int needed) {
    if (end - next >= 8)
      refill();
    else if (count < uint32_t(needed))
      *this = refill_slowly(*this);
  }
  // By value, so that a reader kept in registers never has its address taken.
  static BitReader refill_slowly(BitReader state);
  // Keeps at least `needed` (<= 56) bits valid.
  __attribute__((always_inline)) void ensure(int needed) {
    if (count < uint32_t(needed)) refill();
  }
  // Takes the entry's data that the archive buffer holds; gives the bytes
  // used back to the archive stream's bookkeeping.
  void take_buffer();
  void return_buffer();
};

// The one reader of the program.
extern BitReader reader;
extern uint16_t block_remaining;

void start_decoding();
void init_bit_reader();
// Drops the top n (0..16) bits of the look-ahead and shifts in the next n.
void fill_bits(int n);
// The top n (0..16) bits as a number; then fill_bits(n).
uint16_t get_bits(int n);
// The top 16 bits of the look-ahead.
inline uint32_t bit_buffer() { return reader.peek(16); }
uint8_t fetch_data_byte();
// Puts back what was read beyond the byte-at-a-time reader's position.
void finish_bit_reader();
