// Where blocks end.  Each block carries its own codes, so a boundary pays
// for a header and wins where the statistics of the data change.  The
// splitter cuts the tokens into short segments, then merges neighbours as
// long as one block for both is estimated cheaper than two, biggest saving
// first (bottom-up clustering along the sequence).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "pack/block_writer.h"

namespace pack {

// Estimated bits of a block with this histogram: the entropy of its symbols
// (without the position extra bits, which no boundary changes) plus an
// estimate of its header.
double estimated_block_bits(const Histogram& histogram);

// How hard the splitter looks: `usual` starts from segments of 1024 tokens;
// `best` from shorter ones, and then moves each boundary to where the
// estimate is lowest.
enum class SplitEffort { usual, best };

// Appends to `block_ends` the end (token index, exclusive) of each block
// for tokens[0..size); no block has more than max_symbols tokens.  The last
// end appended is tokens.size().
void split_blocks(std::span<const Token> tokens, uint32_t max_symbols, std::vector<uint32_t>& block_ends,
                  SplitEffort effort = SplitEffort::usual);

// Blocks in which the character/length code and the position code have a
// single symbol each: a new block wherever the next token would bring in a
// second one.  Also at most max_symbols tokens each.
void split_single_symbol(std::span<const Token> tokens, uint32_t max_symbols,
                         std::vector<uint32_t>& block_ends);

}  // namespace pack
