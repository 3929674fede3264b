#include "decode/code_tables.h"

#include <cstring>

#include "archive/archive.h"
#include "decode/bit_reader.h"
#include "common/console.h"

uint8_t c_lengths[CHAR_SYMBOLS];
uint16_t c_lookup[C_TABLE_SIZE];
uint8_t pt_lengths[PT_LENGTHS_SIZE];
uint16_t pt_lookup[PT_TABLE_SIZE];
uint16_t tree_left[TREE_SIZE];
uint16_t tree_right[TREE_SIZE];

void report_damaged_data() { report_bad_data(header.garbled); }

// The code space a length list fills, in units of 2^-16 of the whole: a
// code of length L takes 2^(16 - L).  A complete code fills exactly 65536.
// The format checks it modulo 65536 (an empty list passes too, and so does
// an over-full list that fills a multiple of 65536: building the table then
// finds it out, or its codes simply decode).
constexpr uint32_t CODE_SPACE = 1u << MAX_CODE_LENGTH;

void make_code_table(int symbol_count, const uint8_t* lengths, int table_bits, uint16_t* table, int table_size) {
  uint32_t count[MAX_CODE_LENGTH + 1] = {};
  // Neighbouring symbols often share a length: counted in two tallies, one
  // for even and one for odd symbols, they do not wait on each other.
  uint32_t odd_count[MAX_CODE_LENGTH + 1] = {};
  for (int symbol = 0; symbol < symbol_count; symbol++) {
    if (lengths[symbol] > MAX_CODE_LENGTH) report_damaged_data();
    (symbol & 1 ? odd_count : count)[lengths[symbol]]++;
  }
  uint32_t space = 0;
  bool empty = true;
  for (int length = 1; length <= MAX_CODE_LENGTH; length++) {
    count[length] += odd_count[length];
    space += count[length] << (MAX_CODE_LENGTH - length);
    empty = empty && count[length] == 0;
  }
  if (space % CODE_SPACE != 0) report_damaged_data();

  if (empty) {
    // No code at all: the table keeps what it held, and since every length
    // is now 0 its entries take no bits.
    for (int k = 0; k < table_size; k++) table[k] &= uint16_t(~ENTRY_LENGTH_MASK);
    return;
  }

  // The first code of each length, left-aligned in 16 bits (wrapping as the
  // space does), then for the lengths that fit the table turned into a
  // table index; and how many table entries (short codes) or left-aligned
  // units (long codes) one code of each length covers.
  const int shift = MAX_CODE_LENGTH - table_bits;
  uint32_t next_code[MAX_CODE_LENGTH + 2];
  uint32_t weight[MAX_CODE_LENGTH + 1];
  next_code[1] = 0;
  for (int length = 1; length <= MAX_CODE_LENGTH; length++)
    next_code[length + 1] = (next_code[length] + (count[length] << (MAX_CODE_LENGTH - length))) % CODE_SPACE;
  for (int length = 1; length <= table_bits; length++) {
    next_code[length] >>= shift;
    weight[length] = 1u << (table_bits - length);
  }
  for (int length = table_bits + 1; length <= MAX_CODE_LENGTH; length++)
    weight[length] = 1u << (MAX_CODE_LENGTH - length);

  // Entries from the first one a long code uses on are cleared: they are
  // tree roots or unused.  When short codes fill the table, nothing is.
  int first_long = int(next_code[table_bits + 1] >> shift);
  if (first_long != 0)
    for (int k = first_long; k < table_size; k++) table[k] = 0;

  int free_node = symbol_count;
  const uint32_t below_table = 1u << (MAX_CODE_LENGTH - 1 - table_bits);
  for (int symbol = 0; symbol < symbol_count; symbol++) {
    int length = lengths[symbol];
    if (length == 0) continue;
    uint32_t code = next_code[length];
    uint32_t after = code + weight[length];
    if (length <= table_bits) {
      if (after > uint32_t(table_size)) report_damaged_data();
      next_code[length] = after;
      uint16_t entry = make_entry(symbol, length);
      if (after - code >= 4) {
        // A code's entries form a run as long as its weight, a power of
        // two, starting at a multiple of it: four at a time.
        uint64_t four = entry * 0x0001000100010001u;
        for (uint32_t e = code; e < after; e += 4) memcpy(&table[e], &four, 8);
      } else {
        for (uint32_t e = code; e < after; e++) table[e] = entry;
      }
      continue;
    }
    next_code[length] = after % CODE_SPACE;
    // The code's table entry leads to a tree node; the code's further bits
    // walk down the trees to the slot that takes the symbol.  Node numbers
    // start at the symbol count (17 at least), so 0 always means "no node
    // yet".
    uint16_t* root = &table[code >> shift];
    uint16_t node = entry_value(*root);
    if (node == 0) {
      if (free_node >= TREE_SIZE) report_damaged_data();
      tree_left[free_node] = 0;
      tree_right[free_node] = 0;
      node = uint16_t(free_node++);
      *root = make_entry(node, 0);
    }
    uint16_t* slot;
    for (int steps = length - table_bits;;) {
      // Only an over-full code (which the modulo check lets through) can
      // reach a value outside the trees here.
      if (node >= TREE_SIZE) report_damaged_data();
      slot = (code & below_table) ? &tree_right[node] : &tree_left[node];
      code = (code << 1) % CODE_SPACE;
      if (--steps == 0) break;
      if (*slot == 0) {
        if (free_node >= TREE_SIZE) report_damaged_data();
        tree_left[free_node] = 0;
        tree_right[free_node] = 0;
        *slot = uint16_t(free_node++);
      }
      node = *slot;
    }
    *slot = uint16_t(symbol);
  }
}

void read_pt_lengths(BitReader& reader, int symbol_count, int count_bits, int zero_run_position) {
  int listed = get_bits(reader, count_bits);
  if (listed == 0) {
    // One symbol, taking no bits.
    uint16_t only = get_bits(reader, count_bits);
    if (only >= symbol_count) report_damaged_data();
    memset(pt_lengths, 0, sizeof pt_lengths);
    for (int k = 0; k < PT_TABLE_SIZE; k++) pt_lookup[k] = make_entry(only, 0);
    return;
  }
  if (listed > PT_LENGTHS_SIZE) report_damaged_data();
  int i = 0;
  while (i < listed) {
    int length = bit_buffer(reader) >> 13;
    if (length == 7) {
      // Unary extension: one more for each 1 bit below the first three.
      uint32_t bit = 1u << 12;
      while (bit != 0 && (bit_buffer(reader) & bit)) {
        length++;
        bit >>= 1;
      }
      // All 13 bits set would mean a length of 20 taking 17 bits.
      if (length > MAX_CODE_LENGTH) report_damaged_data();
    }
    fill_bits(reader, length < 7 ? 3 : length - 3);
    pt_lengths[i++] = uint8_t(length);
    if (i == zero_run_position) {
      // At most 3 zeros after the third length: i stays below 7.
      for (int run = get_bits(reader, 2); run > 0; run--) pt_lengths[i++] = 0;
    }
  }
  while (i < symbol_count) pt_lengths[i++] = 0;
  make_code_table(symbol_count, pt_lengths, PT_TABLE_BITS, pt_lookup, PT_TABLE_SIZE);
}

void read_c_lengths(BitReader& reader) {
  int listed = get_bits(reader, C_COUNT_BITS);
  if (listed == 0) {
    // One symbol, taking no bits.
    uint16_t only = get_bits(reader, C_COUNT_BITS);
    if (only >= CHAR_SYMBOLS) report_damaged_data();
    memset(c_lengths, 0, sizeof c_lengths);
    for (int k = 0; k < C_TABLE_SIZE; k++) c_lookup[k] = make_entry(only, 0);
    return;
  }
  if (listed > CHAR_SYMBOLS) report_damaged_data();
  int i = 0;
  while (i < listed) {
    // A pre-tree symbol: 0 one zero length, 1 a run of 3..18 zeros, 2 a run
    // of 20..531 zeros, 3..18 the lengths 1..16.
    uint16_t entry = pt_lookup[bit_buffer(reader) >> (16 - PT_TABLE_BITS)];
    int symbol = entry_value(entry);
    int code_length = entry_length(entry);
    if (symbol >= PRETREE_SYMBOLS) {
      symbol = walk_code_tree(uint16_t(symbol), reader.bits, PRETREE_SYMBOLS, PT_TABLE_BITS);
      code_length = pt_lengths[symbol];
    }
    fill_bits(reader, code_length);
    if (symbol <= 2) {
      int run = symbol == 0 ? 1 : symbol == 1 ? get_bits(reader, 4) + 3 : get_bits(reader, C_COUNT_BITS) + 20;
      if (i + run > CHAR_SYMBOLS) report_damaged_data();
      while (run-- > 0) c_lengths[i++] = 0;
    } else {
      c_lengths[i++] = uint8_t(symbol - 2);
    }
  }
  while (i < CHAR_SYMBOLS) c_lengths[i++] = 0;
  make_code_table(CHAR_SYMBOLS, c_lengths, C_TABLE_BITS, c_lookup, C_TABLE_SIZE);
}
