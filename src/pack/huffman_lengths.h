// Canonical Huffman codes limited to a longest code length.
//
// The decoder rebuilds each code from its lengths alone: codes are given out
// shortest first, and within one length in symbol order, starting from the
// all-zero code.  The lengths here are optimal for the frequencies under the
// length limit (package-merge), so a block's codes never pass the format's
// 16 bits however skewed its statistics are.
#pragma once
#include <cstdint>

namespace pack {

// Fills lengths[0..symbol_count-1] from the frequencies: 0 for a symbol of
// frequency 0, else 1..max_length, forming a complete code when at least two
// symbols are used.  A single used symbol gets length 1 (the block writer
// sends such a code in the single-symbol form instead).  symbol_count is at
// most 512; max_length at most 16, and 2^max_length >= the used symbols.
void limited_code_lengths(const uint64_t* frequencies, int symbol_count, int max_length,
                          uint8_t* lengths);

// The canonical code of each symbol from its length (0 = no code), as the
// decoder assigns them; codes[s] holds lengths[s] significant bits.
void canonical_codes(const uint8_t* lengths, int symbol_count, uint16_t* codes);

}  // namespace pack
