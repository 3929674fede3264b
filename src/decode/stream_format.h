// Constants of the compressed data format (methods 1 to 3), shared by the
// decoder and the encoder of the builder.
#pragma once
#include <cstdint>

// The sliding window, also the chunk buffer of the stored copy.
constexpr int WINDOW_SIZE = 26624;

// Character/length code: 256 literals then match lengths 3..256.
constexpr int CHAR_SYMBOLS = 510;
constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 256;
constexpr int MATCH_SYMBOL_BASE = 256;       // symbol = length + 253
constexpr int LENGTH_OFFSET = MATCH_SYMBOL_BASE - MIN_MATCH;

// Position code: symbol 0 is d = 0, symbol p >= 1 is 2^(p-1) plus p-1 bits.
constexpr int POSITION_SYMBOLS = 17;
// The longest run of extra bits, that of symbol 16 (d = 32768..65535).
constexpr int MAX_EXTRA_BITS = POSITION_SYMBOLS - 2;
// The pre-tree codes the character/length code lengths.
constexpr int PRETREE_SYMBOLS = 19;
// Widths of the counts in a block header.
constexpr int PT_COUNT_BITS = 5;
constexpr int C_COUNT_BITS = 9;
// After this many pre-tree lengths a 2-bit zero run follows.
constexpr int PRETREE_RUN_POSITION = 3;
// The longest code of any of the three codes.
constexpr int MAX_CODE_LENGTH = 16;

// Lookup table widths.  A code longer than the table width continues in
// tree_left/tree_right.
constexpr int C_TABLE_BITS = 12;
constexpr int PT_TABLE_BITS = 8;
