#include "decode/code_tables.h"

#include <cstring>

#include "archive/archive.h"
#include "decode/bit_reader.h"
#include "driver/driver.h"
#include "platform/platform.h"

uint8_t c_lengths[CHAR_SYMBOLS];
uint16_t c_lookup[C_TABLE_SIZE];
uint8_t pt_lengths[PT_LENGTHS_SIZE];
uint16_t pt_lookup[PT_TABLE_SIZE];
uint16_t tree_left[TREE_SIZE];
uint16_t tree_right[TREE_SIZE];

void report_bad_data() {
  if (header.garbled) platform_wait_seconds(5);
  report_fatal("Bad file data");
}

static bool count_is_empty(const uint16_t* count) {
  for (int L = 1; L <= MAX_CODE_LENGTH; L++)
    if (count[L] != 0) return false;
  return true;
}

void make_code_table(int n, const uint8_t* lengths, int t, uint16_t* table, int table_size) {
  uint16_t count[MAX_CODE_LENGTH + 1] = {};
  uint16_t start[MAX_CODE_LENGTH + 2];
  uint16_t weight[MAX_CODE_LENGTH + 1];
  // Neighbouring symbols often share a length: counted in two tallies, one
  // for even and one for odd symbols, they do not wait on each other.
  uint16_t odd_count[MAX_CODE_LENGTH + 1] = {};
  for (int s = 0; s < n; s++) {
    if (lengths[s] > MAX_CODE_LENGTH) report_bad_data();
    (s & 1 ? odd_count : count)[lengths[s]]++;
  }
  for (int L = 0; L <= MAX_CODE_LENGTH; L++) count[L] = uint16_t(count[L] + odd_count[L]);
  // Left-aligned 16-bit start codes; a complete code sums to 65536, which
  // wraps to 0 (so does an empty list).
  start[1] = 0;
  for (int L = 1; L <= MAX_CODE_LENGTH; L++)
    start[L + 1] = uint16_t(start[L] + (count[L] << (16 - L)));
  if (start[MAX_CODE_LENGTH + 1] != 0) report_bad_data();

  if (count_is_empty(count)) {
    // No code at all: the table keeps what it held, and since every length
    // is now 0 its entries take no bits.
    for (int k = 0; k < table_size; k++) table[k] &= uint16_t(~ENTRY_LENGTH_MASK);
    return;
  }

  int j = 16 - t;
  for (int L = 1; L <= t; L++) {
    start[L] = uint16_t(start[L] >> j);
    weight[L] = uint16_t(1u << (t - L));
  }
  for (int L = t + 1; L <= MAX_CODE_LENGTH; L++) weight[L] = uint16_t(1u << (16 - L));

  int i = start[t + 1] >> j;
  if (i != 0)
    for (int k = i; k < table_size; k++) table[k] = 0;

  int avail = n;
  uint32_t mask = 1u << (15 - t);
  for (int s = 0; s < n; s++) {
    int L = lengths[s];
    if (L == 0) continue;
    uint32_t k = start[L];
    uint32_t next = k + weight[L];
    if (L <= t) {
      if (next > uint32_t(table_size)) report_bad_data();
      start[L] = uint16_t(next);
      uint16_t entry = make_entry(s, L);
      if (next - k >= 4) {
        // A code's entries form a run as long as its weight, a power of
        // two, starting at a multiple of it: four at a time.
        uint64_t four = entry * 0x0001000100010001u;
        for (uint32_t e = k; e < next; e += 4) memcpy(&table[e], &four, 8);
      } else {
        for (uint32_t e = k; e < next; e++) table[e] = entry;
      }
      continue;
    }
    start[L] = uint16_t(next);
    // The code's table entry leads to a tree node; the code's further bits
    // walk down the trees to the slot that takes the symbol.  Node numbers
    // start at n >= 17, so 0 always means "no node yet".
    uint16_t* entry = &table[k >> j];
    uint16_t node = entry_value(*entry);
    if (node == 0) {
      if (avail >= TREE_SIZE) report_bad_data();
      tree_left[avail] = 0;
      tree_right[avail] = 0;
      node = uint16_t(avail++);
      *entry = make_entry(node, 0);
    }
    uint16_t* p;
    for (int steps = L - t;;) {
      // Only an over-full code (which the wrap-around check lets through)
      // can reach a value outside the trees here.
      if (node >= TREE_SIZE) report_bad_data();
      p = (k & mask) ? &tree_right[node] : &tree_left[node];
      k = (k << 1) & 0xFFFF;
      if (--steps == 0) break;
      if (*p == 0) {
        if (avail >= TREE_SIZE) report_bad_data();
        tree_left[avail] = 0;
        tree_right[avail] = 0;
        *p = uint16_t(avail++);
      }
      node = *p;
    }
    *p = uint16_t(s);
  }
}

uint16_t walk_code_tree(uint16_t node, int symbol_count, int table_bits) {
  uint32_t bit = 1u << (15 - table_bits);
  while (node >= symbol_count) {
    // A code is at most 16 bits: a longer path, or a node outside the trees,
    // only comes from damaged tables.
    if (bit == 0 || node >= TREE_SIZE) report_bad_data();
    node = (bit_buffer() & bit) ? tree_right[node] : tree_left[node];
    bit >>= 1;
  }
  return node;
}

void read_pt_lengths(int nn, int w, int z) {
  int n = get_bits(w);
  if (n == 0) {
    uint16_t v = get_bits(w);
    if (v >= nn) report_bad_data();
    memset(pt_lengths, 0, sizeof pt_lengths);
    for (int k = 0; k < PT_TABLE_SIZE; k++) pt_lookup[k] = make_entry(v, 0);
    return;
  }
  if (n > PT_LENGTHS_SIZE) report_bad_data();
  int i = 0;
  while (i < n) {
    int x = bit_buffer() >> 13;
    if (x == 7) {
      // Unary extension: one more for each 1 bit below the first three.
      uint32_t bit = 1u << 12;
      while (bit != 0 && (bit_buffer() & bit)) {
        x++;
        bit >>= 1;
      }
      // All 13 bits set would mean a length of 20 taking 17 bits.
      if (x > MAX_CODE_LENGTH) report_bad_data();
    }
    fill_bits(x < 7 ? 3 : x - 3);
    pt_lengths[i++] = uint8_t(x);
    if (i == z) {
      // At most 3 zeros after the third length: i stays below 7.
      for (int r = get_bits(2); r > 0; r--) pt_lengths[i++] = 0;
    }
  }
  while (i < nn) pt_lengths[i++] = 0;
  make_code_table(nn, pt_lengths, PT_TABLE_BITS, pt_lookup, PT_TABLE_SIZE);
}

void read_c_lengths() {
  int n = get_bits(C_COUNT_BITS);
  if (n == 0) {
    uint16_t v = get_bits(C_COUNT_BITS);
    if (v >= CHAR_SYMBOLS) report_bad_data();
    memset(c_lengths, 0, sizeof c_lengths);
    for (int k = 0; k < C_TABLE_SIZE; k++) c_lookup[k] = make_entry(v, 0);
    return;
  }
  if (n > CHAR_SYMBOLS) report_bad_data();
  int i = 0;
  while (i < n) {
    uint16_t entry = pt_lookup[bit_buffer() >> (16 - PT_TABLE_BITS)];
    int x = entry_value(entry);
    int length = entry_length(entry);
    if (x >= PRETREE_SYMBOLS) {
      x = walk_code_tree(uint16_t(x), PRETREE_SYMBOLS, PT_TABLE_BITS);
      length = pt_lengths[x];
    }
    fill_bits(length);
    if (x <= 2) {
      int run = x == 0 ? 1 : x == 1 ? get_bits(4) + 3 : get_bits(C_COUNT_BITS) + 20;
      if (i + run > CHAR_SYMBOLS) report_bad_data();
      while (run-- > 0) c_lengths[i++] = 0;
    } else {
      c_lengths[i++] = uint8_t(x - 2);
    }
  }
  while (i < CHAR_SYMBOLS) c_lengths[i++] = 0;
  make_code_table(CHAR_SYMBOLS, c_lengths, C_TABLE_BITS, c_lookup, C_TABLE_SIZE);
}
