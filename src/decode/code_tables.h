// The three canonical Huffman codes of a block, given by their code lengths:
// the pre-tree (19 symbols) codes the character/length code's lengths, the
// character/length code (510 symbols) and the position code (17 symbols).
//
// Each code decodes through a direct lookup table on the top bits of
// bit_buffer (12 bits for the character/length code, 8 for the others);
// codes longer than that continue in binary trees whose node numbers start at
// the code's symbol count, so a table or tree value below the symbol count is
// a symbol and one at or above it is a node.
#pragma once
#include <cstdint>

#include "decode/stream_format.h"

constexpr int C_TABLE_SIZE = 1 << C_TABLE_BITS;
constexpr int PT_TABLE_SIZE = 1 << PT_TABLE_BITS;
// A complete code of 510 symbols has 509 inner nodes, numbered from 510: the
// trees need 2 * 510 - 1 entries.  The small codes' nodes (from 17 or 19)
// stay below 510 and never disturb the character/length code's.
constexpr int TREE_SIZE = 2 * CHAR_SYMBOLS - 1;
// The pre-tree and position lengths share one array, sized for the larger.
constexpr int PT_LENGTHS_SIZE = PRETREE_SYMBOLS;
static_assert(PRETREE_SYMBOLS >= POSITION_SYMBOLS);
static_assert(CHAR_SYMBOLS < TREE_SIZE);

// A lookup entry carries, besides its symbol or node number (the bits above
// the low 6), the length of a code that fits the table (the low 6 bits), so
// the decode loop takes symbol and length with one load and shifts the bit
// buffer by the entry itself: a 64-bit shift uses only the low 6 bits of its
// count.  Tree nodes, the single-symbol form and cleared entries have
// length 0.
constexpr int ENTRY_LENGTH_BITS = 6;
constexpr uint16_t ENTRY_LENGTH_MASK = (1u << ENTRY_LENGTH_BITS) - 1;
static_assert(TREE_SIZE <= 1 << (16 - ENTRY_LENGTH_BITS));
static_assert(MAX_CODE_LENGTH <= ENTRY_LENGTH_MASK);
inline uint16_t entry_value(uint16_t entry) { return entry >> ENTRY_LENGTH_BITS; }
inline int entry_length(uint16_t entry) { return entry & ENTRY_LENGTH_MASK; }
inline uint16_t make_entry(int value, int length) { return uint16_t(value << ENTRY_LENGTH_BITS | length); }

extern uint8_t c_lengths[CHAR_SYMBOLS];
extern uint16_t c_lookup[C_TABLE_SIZE];
extern uint8_t pt_lengths[PT_LENGTHS_SIZE];
extern uint16_t pt_lookup[PT_TABLE_SIZE];
extern uint16_t tree_left[TREE_SIZE];
extern uint16_t tree_right[TREE_SIZE];

// Builds the lookup table (and the trees below it) of the canonical code of
// `symbol_count` symbols with these lengths; ends the run on a list that is
// not a complete code (modulo the code space) or that runs past the table.
void make_code_table(int symbol_count, const uint8_t* lengths, int table_bits, uint16_t* table,
                     int table_size);
struct BitReader;
void read_pt_lengths(BitReader& reader, int symbol_count, int count_bits, int zero_run_position);
void read_c_lengths(BitReader& reader);

// Damaged compressed data: after a 5-second wait for a garbled entry (so a
// wrong password cannot be guessed fast), "Bad file data".
[[noreturn]] void report_damaged_data();

// Follows the trees from `node` (a table value at or above the code's
// symbol count) with the bits of `bits`, the look-ahead left-aligned in 64
// bits, below the table's top `table_bits`, and returns the symbol.  The one
// walker of all three codes.  A code is at most MAX_CODE_LENGTH bits: a
// longer path, or a node outside the trees, only comes from damaged tables
// and ends the run.
inline uint16_t walk_code_tree(uint16_t node, uint64_t bits, int symbol_count, int table_bits) {
  uint64_t bit = uint64_t(1) << (63 - table_bits);
  const uint64_t last = uint64_t(1) << (64 - MAX_CODE_LENGTH);
  while (node >= symbol_count) {
    if (bit < last || node >= TREE_SIZE) report_damaged_data();
    node = (bits & bit) ? tree_right[node] : tree_left[node];
    bit >>= 1;
  }
  return node;
}
