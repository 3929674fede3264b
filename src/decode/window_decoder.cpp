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

// Hands a full window to the sink, progress figure first.
static void flush_window(int64_t produced) {
  show_progress(uint32_t(produced));
  data_sink(window, WINDOW_SIZE);
}

// From a write index below this, even a 256-byte match ends at 26622 at the
// most, short of the window's end, so no flush can fall inside it.
constexpr int BLOCK_COPY_LIMIT = WINDOW_SIZE - MAX_MATCH - 1;

// Copies a match that neither wraps nor reaches the window's end, with the
// result of a forward byte-by-byte copy: when the source runs into the bytes
// being written (gap < length) those bytes are read again, so d = 0 repeats
// one byte and d = 1 a pair.
__attribute__((always_inline)) static inline void copy_match(uint8_t* to, const uint8_t* from, int length) {
  if (from > to) {
    // A source ahead of the destination holds older bytes (it wrapped round
    // the window): they are read before being written, which memmove keeps.
    memmove(to, from, size_t(length));
    return;
  }
  size_t gap = size_t(to - from);
  if (gap >= 8) {
    // Each 8-byte step reads bytes written at least 8 positions earlier.
    int k = 0;
    for (; k + 8 <= length; k += 8) {
      uint64_t v;
      memcpy(&v, from + k, 8);
      memcpy(to + k, &v, 8);
    }
    for (; k < length; k++) to[k] = from[k];
  } else if (gap == 1) {
    memset(to, from[0], size_t(length));
  } else {
    for (int k = 0; k < length; k++) to[k] = from[k];
  }
}

void decode_window() {
  start_decoding();
  show_progress(0);
  // The sizes compare as signed 32-bit numbers; produced is counted in 64
  // bits because a damaged entry's last match may run up to 255 bytes past
  // a total just under 2^31.
  int64_t produced = 0;
  const int64_t total = int32_t(header.original_size);
  int r = 0;
  BitReader br = reader;  // in registers for the loop
  // Symbols left in the block; a block size field of 0 stands for 65536.
  uint32_t left = 0;
  while (produced < total) {
    if (left == 0) {
      reader = br;
      read_block_header();
      br = reader;
      left = block_remaining != 0 ? block_remaining : 65536;
    }
    // The fast loop: within one block, with the write index far enough from
    // the window's end that neither a literal nor a whole match can reach it.
    // produced - r stays the same in it, so r alone tells when the entry is
    // complete.
    int fast_end = BLOCK_COPY_LIMIT;
    if (total - produced < fast_end - r) fast_end = r + int(total - produced);
    const int r_start = r;
    while (left != 0 && r < fast_end) {
      left--;
      br.ensure(48);
      uint16_t s = decode_char_with(br);
      if (s < MATCH_SYMBOL_BASE) {
        window[r++] = uint8_t(s);
        continue;
      }
      int length = s - LENGTH_OFFSET;
      int d = decode_position_with(br);
      if (d >= WINDOW_SIZE) d %= WINDOW_SIZE;  // damaged data only
      int q = r - d - 1;
      if (q < 0) q += WINDOW_SIZE;
      if (q < r || q + length <= WINDOW_SIZE) {
        copy_match(window + r, window + q, length);
        r += length;
        continue;
      }
      // A source that wraps round the window's end.
      for (int k = 0; k < length; k++) {
        window[r++] = window[q++];
        if (q == WINDOW_SIZE) q = 0;
      }
    }
    produced += r - r_start;
    if (produced >= total || left == 0) continue;

    // Near the window's end: one symbol at a time, flushing the full window
    // (a match may be cut by the flush; the figure counts it whole).
    left--;
    br.ensure(48);
    uint16_t s = decode_char_with(br);
    if (s < MATCH_SYMBOL_BASE) {
      window[r++] = uint8_t(s);
      produced++;
      if (r == WINDOW_SIZE) {
        r = 0;
        flush_window(produced);
      }
      continue;
    }
    int length = s - LENGTH_OFFSET;
    produced += length;
    int d = decode_position_with(br);
    if (d >= WINDOW_SIZE) d %= WINDOW_SIZE;
    int q = r - d - 1;
    if (q < 0) q += WINDOW_SIZE;
    for (int k = 0; k < length; k++) {
      window[r++] = window[q++];
      if (r == WINDOW_SIZE) {
        r = 0;
        flush_window(produced);
      }
      if (q == WINDOW_SIZE) q = 0;
    }
  }
  reader = br;
  block_remaining = uint16_t(left);
  finish_bit_reader();
  if (r != 0) data_sink(window, uint32_t(r));
}
