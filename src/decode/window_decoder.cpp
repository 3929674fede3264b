#include "decode/window_decoder.h"

#include <cstring>

#include "archive/archive.h"
#include "decode/bit_reader.h"
#include "decode/code_tables.h"
#include "decode/data_pass.h"

static void read_block_header() {
  block_remaining = get_bits(16);
  read_pt_lengths(PRETREE_SYMBOLS, PT_COUNT_BITS, PRETREE_RUN_POSITION);
  read_c_lengths();
  read_pt_lengths(POSITION_SYMBOLS, PT_COUNT_BITS, -1);
}

// Follows a code's tree below its lookup table with the bits under the
// table's top `table_bits`; a path longer than 16 bits, or a node outside the
// trees, only comes from damaged tables.
static inline uint16_t walk(uint16_t node, uint64_t bits, int symbol_count, int table_bits) {
  uint64_t bit = uint64_t(1) << (63 - table_bits);
  uint64_t last = uint64_t(1) << (64 - MAX_CODE_LENGTH);
  while (node >= symbol_count) {
    if (bit < last || node >= TREE_SIZE) report_bad_data();
    node = (bits & bit) ? tree_right[node] : tree_left[node];
    bit >>= 1;
  }
  return node;
}

__attribute__((always_inline)) static inline uint16_t decode_char_with(BitReader& br) {
  uint16_t entry = c_lookup[br.peek(C_TABLE_BITS)];
  uint16_t s = entry_value(entry);
  if (s < CHAR_SYMBOLS) {
    br.consume(entry_length(entry));
    return s;
  }
  s = walk(s, br.bits, CHAR_SYMBOLS, C_TABLE_BITS);
  br.consume(c_lengths[s]);
  return s;
}

// Needs 47 valid bits: a 16-bit code and up to 15 extra bits.
__attribute__((always_inline)) static inline uint16_t decode_position_with(BitReader& br) {
  uint16_t entry = pt_lookup[br.peek(PT_TABLE_BITS)];
  uint16_t p = entry_value(entry);
  if (p < POSITION_SYMBOLS) {
    br.consume(entry_length(entry));
  } else {
    p = walk(p, br.bits, POSITION_SYMBOLS, PT_TABLE_BITS);
    br.consume(pt_lengths[p]);
  }
  if (p <= 1) return p;
  uint16_t d = uint16_t((1u << (p - 1)) + br.peek(p - 1));
  br.consume(p - 1);
  return d;
}

// The output runs in a straight line: position 0 of each window cycle is
// window[WINDOW_SIZE], and window[0, WINDOW_SIZE) holds the cycle before, so
// a match, whose source lies at most WINDOW_SIZE bytes back, never wraps.  At
// the start of an entry that earlier cycle is whatever the window holds (a
// damaged entry may copy from it, as the circular window would let it).
// When a symbol carries the run past its cycle, the full cycle goes to the
// sink, progress figure first (it counts the whole match), becomes the new
// history, and the bytes past it move to the start of the next cycle; at the
// entry's end the window takes the last part-cycle, so it holds what the
// circular window would.
static uint8_t* const cycle = window + WINDOW_SIZE;
static uint8_t* const cycle_end = window + 2 * WINDOW_SIZE;

// Copies a match of `length` (3..256) bytes from `from` (before `to`) to
// `to`, with the result of a forward byte-by-byte copy: when the source runs
// into the bytes being written (distance < length) those bytes are read
// again, so a distance of 1 repeats one byte and 2 a pair.  Stores up to 15
// bytes past the match, which nothing reads: the run behind `to` is not yet
// written, and its slack takes the rest.
__attribute__((always_inline)) static inline void copy_match(uint8_t* to, const uint8_t* from, int length) {
  uint8_t* const end = to + length;
  size_t distance = size_t(to - from);
  if (distance >= 8) {
    // Each 8-byte step reads bytes written at least 8 positions earlier.
    do {
      uint64_t v;
      memcpy(&v, from, 8);
      memcpy(to, &v, 8);
      from += 8;
      to += 8;
    } while (to < end);
  } else if (distance == 1) {
    uint64_t v = from[0] * 0x0101010101010101u;
    do {
      memcpy(to, &v, 8);
      to += 8;
    } while (to < end);
  } else {
    do *to++ = *from++;
    while (to < end);
  }
}

void decode_window() {
  start_decoding();
  show_progress(0);
  // The sizes compare as signed 32-bit numbers; the output is counted in 64
  // bits because a damaged entry's last match may run up to 255 bytes past
  // a total just under 2^31.
  const int64_t total = int32_t(header.original_size);
  int64_t done = 0;  // output bytes before the current cycle
  uint8_t* out = cycle;
  BitReader br = reader;  // in registers for the loop
  // Symbols left in the block; a block size field of 0 stands for 65536.
  uint32_t left = 0;
  while (done + (out - cycle) < total) {
    if (left == 0) {
      reader = br;
      read_block_header();
      br = reader;
      left = block_remaining != 0 ? block_remaining : 65536;
    }
    // Until the block, the cycle or the entry ends; a whole match is copied
    // even when it runs past the last two.
    uint8_t* stop = cycle_end;
    if (total - done < WINDOW_SIZE) stop = cycle + (total - done);
    while (left != 0 && out < stop) {
      left--;
      br.ensure(48);
      uint16_t s = decode_char_with(br);
      if (s < MATCH_SYMBOL_BASE) {
        *out++ = uint8_t(s);
        continue;
      }
      int length = s - LENGTH_OFFSET;
      int d = decode_position_with(br);
      if (d >= WINDOW_SIZE) d %= WINDOW_SIZE;  // damaged data only
      copy_match(out, out - d - 1, length);
      out += length;
    }
    if (out >= cycle_end) {
      show_progress(uint32_t(done + (out - cycle)));
      data_sink(cycle, WINDOW_SIZE);
      memcpy(window, cycle, WINDOW_SIZE);
      size_t over = size_t(out - cycle_end);
      memcpy(cycle, cycle_end, over);
      out = cycle + over;
      done += WINDOW_SIZE;
    }
  }
  reader = br;
  block_remaining = uint16_t(left);
  finish_bit_reader();
  uint32_t rest = uint32_t(out - cycle);
  if (rest != 0) {
    data_sink(cycle, rest);
    memcpy(window, cycle, rest);
  }
}
