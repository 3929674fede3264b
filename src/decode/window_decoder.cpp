#include "decode/window_decoder.h"

#include "archive/archive.h"
#include "decode/bit_reader.h"
#include "decode/code_tables.h"
#include "decode/data_pass.h"

uint16_t decode_char() {
  if (block_remaining == 0) {
    block_remaining = get_bits(16);
    read_pt_lengths(PRETREE_SYMBOLS, PT_COUNT_BITS, PRETREE_RUN_POSITION);
    read_c_lengths();
    read_pt_lengths(POSITION_SYMBOLS, PT_COUNT_BITS, -1);
  }
  block_remaining--;  // 16-bit: a block size of 0 lasts 65536 symbols
  uint16_t s = walk_code_tree(c_lookup[bit_buffer >> (16 - C_TABLE_BITS)], CHAR_SYMBOLS, C_TABLE_BITS);
  fill_bits(c_lengths[s]);
  return s;
}

uint16_t decode_position() {
  uint16_t p = walk_code_tree(pt_lookup[bit_buffer >> (16 - PT_TABLE_BITS)], POSITION_SYMBOLS,
                              PT_TABLE_BITS);
  fill_bits(pt_lengths[p]);
  if (p == 0) return 0;
  return uint16_t((1u << (p - 1)) + get_bits(p - 1));
}

// Hands a full window to the sink, progress figure first.
static void flush_window(int32_t produced) {
  show_progress(uint32_t(produced));
  data_sink(window, WINDOW_SIZE);
}

// From a write index below this, even a 256-byte match ends at 26622 at the
// most, short of the window's end, so no flush can fall inside it.
constexpr int BLOCK_COPY_LIMIT = WINDOW_SIZE - MAX_MATCH - 1;

void decode_window() {
  start_decoding();
  show_progress(0);
  int32_t produced = 0;
  int r = 0;
  while (produced < int32_t(header.original_size)) {
    uint16_t s = decode_char();
    if (s < MATCH_SYMBOL_BASE) {
      window[r++] = uint8_t(s);
      if (r == WINDOW_SIZE) {
        r = 0;
        flush_window(produced + 1);
      }
      produced++;
      continue;
    }
    int length = s - LENGTH_OFFSET;
    produced += length;
    // Well-formed data has d < WINDOW_SIZE; a larger (damaged) distance is
    // reduced modulo the window so the source stays inside it.
    int d = decode_position() % WINDOW_SIZE;
    int q = r - d - 1;
    if (q < 0) q += WINDOW_SIZE;
    if (q < r && r < BLOCK_COPY_LIMIT) {
      // Forward byte order: an overlapping source (d + 1 < length) repeats
      // the bytes just written, as the format requires.
      uint8_t* to = window + r;
      const uint8_t* from = window + q;
      for (int k = 0; k < length; k++) to[k] = from[k];
      r += length;
      continue;
    }
    for (int k = 0; k < length; k++) {
      window[r++] = window[q++];
      if (r == WINDOW_SIZE) {
        r = 0;
        flush_window(produced);
      }
      if (q == WINDOW_SIZE) q = 0;
    }
  }
  if (r != 0) data_sink(window, uint32_t(r));
}
