// The compressed data format of methods 1 to 3, shared by the decoder and the
// builder's encoder.
//
// An entry's data is one bit string, most significant bit of each byte
// first: a series of blocks with no alignment or padding between them, and
// no end marker (decoding stops when original_size bytes are made).  One
// block:
//
//   block size      16 bits, the number of character/length symbols
//                   (65536 written as 0)
//   pre-tree        5-bit count n, then n lengths of 3 bits, 7 and more as
//                   111 plus a unary tail of ones and a 0; after the third
//                   length a 2-bit run of 0..3 zero lengths; or n = 0 and a
//                   5-bit symbol: the one symbol, taking no bits
//   char/length     9-bit count n, then pre-tree symbols: 0 one zero length,
//                   1 + 4 bits 3..18 zeros, 2 + 9 bits 20..531 zeros,
//                   3..18 the lengths 1..16; or n = 0 and a 9-bit symbol
//   position        as the pre-tree, 17 symbols, no zero run
//   symbols         block size character/length symbols: 0..255 literals,
//                   256..509 matches of length 3..256, each followed by its
//                   position code p and p - 1 extra bits (d = 0 for p = 0,
//                   else 2^(p-1) + the extra bits); the match copies from
//                   d + 1 bytes back, at most WINDOW_SIZE
//
// Each code is canonical: codes given by their lengths alone, shortest
// first, in symbol order within a length.  A list must fill the code space
// exactly (modulo 2^16, as the decoder checks it).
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
