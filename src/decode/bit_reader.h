// The compressed data as one bit string, most significant bit of each byte
// first.
//
// `bits` holds the unused bits left-aligned (bit 63 is the next one) and
// `count` says how many are valid.  The table readers see at least
// LOOKAHEAD_BITS after every operation, so the top 16 bits are always the
// next 16 bits of the stream, which the decoders use to index their tables
// before they say how many bits a code took.  Refills take up to 8 bytes at
// once straight from the archive buffer, which the reader borrows from the
// archive stream while it decodes.
//
// The reader never reads past the entry's data: the archive stream counts
// the data bytes left, and once none are left the reader supplies zero bytes
// (ungarbled too, for a garbled entry); a file cut inside the data gives
// 0xFF bytes.
//
// The format fixes where the archive stands after an entry: as if bytes were
// fetched one at a time and only when more than the 16 look-ahead bits were
// needed, that is (bits used + 16) / 8 rounded up.  finish_bit_reader gives
// back what the wide refills read beyond that, so a well-formed entry still
// ends with exactly two zero bytes fetched past its data and the archive on
// the next header.
#pragma once
#include <cstdint>

#include "archive/archive_stream.h"
#include "common/invariant.h"
#include "decode/stream_format.h"

// ---- bit budgets -------------------------------------------------------------
// When you change one of these, check every static_assert below: they are
// what keeps a symbol from reading bits the reader has not loaded.

// Bits of the bit buffer.  A wide refill shifts the loaded word right by
// `count`, so `count` must stay below 64: a shift by 64 is undefined (x86
// takes it modulo 64 and would load the word over the valid bits).
constexpr uint32_t BIT_BUFFER_BITS = 64;
constexpr uint32_t MAX_VALID_BITS = BIT_BUFFER_BITS - 1;
// The count fits in its low COUNT_BITS: consume_modulo relies on it.
constexpr uint32_t COUNT_BITS = 6;
static_assert(MAX_VALID_BITS == (1u << COUNT_BITS) - 1);
// Every refill, wide or byte-wise, leaves at least this many valid bits:
// whole bytes are added while another fits under MAX_VALID_BITS.
constexpr uint32_t REFILL_BITS = MAX_VALID_BITS - 7;
// What the table readers may rely on after every operation (the format's
// 16-bit look-ahead).
constexpr uint32_t LOOKAHEAD_BITS = 16;
static_assert(LOOKAHEAD_BITS >= MAX_CODE_LENGTH);
static_assert(LOOKAHEAD_BITS <= REFILL_BITS);

// The decode loop tops the reader up to DECODE_LOOP_BITS at each turn.  One
// symbol takes at most a character/length code, a position code and its
// extra bits, all from that one top-up; the decode loop asserts its finer
// budgets (bursts of literals, the lookup of the next code) against it.
constexpr uint32_t SYMBOL_MAX_BITS = MAX_CODE_LENGTH + MAX_CODE_LENGTH + MAX_EXTRA_BITS;
constexpr uint32_t DECODE_LOOP_BITS = 50;
static_assert(SYMBOL_MAX_BITS <= DECODE_LOOP_BITS);
static_assert(DECODE_LOOP_BITS <= REFILL_BITS);

struct BitReader {
  uint64_t bits;        // bit_buffer
  // bit_count: valid bits in `bits`, at most MAX_VALID_BITS; after
  // consume_modulo, only its low COUNT_BITS until the next normalize().
  uint32_t count;
  const uint8_t* next;  // the next data byte in the borrowed archive buffer
  // End of the borrowed data; for a garbled entry `next` itself, so that
  // every refill takes the byte-wise, ungarbling road.
  const uint8_t* end;

  // The next n (1..16) bits as a number, without using them.
  uint32_t peek(int n) const { return uint32_t(bits >> (64 - n)); }
  void consume(int n) {
    VAVEVA_ASSERT(uint32_t(n) <= (count & MAX_VALID_BITS));
    bits <<= n;
    count -= uint32_t(n);
  }
  // Uses the bits that the low COUNT_BITS of `taken` say, ignoring the rest
  // of it: a lookup entry's code length sits there (code_tables.h), so the
  // decode loop consumes by the entry itself.  The bits of `taken` above go
  // into `count` as junk above its low COUNT_BITS, which stay right (the true
  // count never leaves 0..MAX_VALID_BITS); normalize() clears the junk, and
  // every refill does so first.
  void consume_modulo(uint32_t taken) {
    VAVEVA_ASSERT((taken & MAX_VALID_BITS) <= (count & MAX_VALID_BITS));
    bits <<= taken & MAX_VALID_BITS;
    count -= taken;
  }
  void normalize() { count &= MAX_VALID_BITS; }
  // Refills to at least REFILL_BITS valid bits: eight bytes at once straight
  // from the archive buffer when it holds them, else byte by byte.
  __attribute__((always_inline)) void refill() {
    normalize();
    if (end - next >= 8) {
      VAVEVA_ASSERT(count <= MAX_VALID_BITS);
      uint64_t v;
      __builtin_memcpy(&v, next, 8);
      v = __builtin_bswap64(v);
      // Whole bytes that fit are taken.  The bits below them belong to the
      // next byte, not yet taken: every later refill ORs in those same bits
      // again, so they do no harm, and nothing reads bits past `count`.
      bits |= v >> count;
      next += (MAX_VALID_BITS - count) >> 3;
      // The same as adding 8 for each byte taken: count becomes
      // REFILL_BITS + (count mod 8), at most MAX_VALID_BITS.
      count |= REFILL_BITS;
      return;
    }
    refill_slowly_through_reader();
  }
  // Keeps at least `needed` (<= REFILL_BITS) bits valid.  While the buffer
  // holds eight more bytes it refills whatever the count, which keeps a
  // branch on the count out of the decode loop; near the end of the buffer
  // or of the data it refills only when the bits are needed.
  __attribute__((always_inline)) void top_up(uint32_t needed) {
    normalize();
    if (end - next >= 8)
      refill();
    else if (count < needed)
      refill_slowly_through_reader();
  }
  // The byte-wise refill, on this reader in place (out of line).
  void refill_slowly();
  // A reader copied into registers (the decode loop's) takes the byte-wise
  // road through the one reader object, so that its own address is never
  // taken and it stays in registers everywhere else.  (Passing the reader
  // by value instead costs a copy through the stack at every call site.)
  __attribute__((always_inline)) void refill_slowly_through_reader();
  // Keeps at least `needed` (<= REFILL_BITS) bits valid.
  __attribute__((always_inline)) void ensure(uint32_t needed) {
    normalize();
    if (count < needed) refill();
  }
  // Borrows the entry's data that the archive buffer holds, and returns the
  // loan with the bytes used.
  void borrow_buffer();
  void return_buffer();
};

// The one reader object the byte-wise refill works on, for a reader copied
// into registers (see refill_slowly_through_reader).
extern BitReader slow_refill_reader;

inline void BitReader::refill_slowly_through_reader() {
  if (this == &slow_refill_reader) {
    slow_refill_reader.refill_slowly();
    return;
  }
  slow_refill_reader = *this;
  slow_refill_reader.refill_slowly();
  *this = slow_refill_reader;
}

// A reader on the current entry's data (the archive stream stands on its
// first byte): the archive buffer borrowed, the first LOOKAHEAD_BITS loaded.
BitReader start_bit_reader();
// Drops the top n (0..16) bits of the look-ahead and shifts in the next n.
void fill_bits(BitReader& reader, int n);
// The top n (0..16) bits as a number; then fill_bits(n).
uint16_t get_bits(BitReader& reader, int n);
// The top 16 bits of the look-ahead.
inline uint32_t bit_buffer(const BitReader& reader) { return reader.peek(16); }
// Returns the borrowed buffer and puts back what was read beyond the
// byte-at-a-time reader's position.
void finish_bit_reader(BitReader& reader);
