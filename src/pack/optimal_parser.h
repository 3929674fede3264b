// The parser of method 1: a minimum-cost path through all the matches that
// the binary trees find, priced with the code lengths the blocks will have.
//
// For a chunk of input the matches of every position are found once and
// kept.  A first pricing comes from a greedy walk over them; then the parse
// is repeated, each time with prices from the code lengths that the block
// split of the previous round gives each block, so that symbols cheap in one
// block and dear in the next are priced as they will be written.  The block
// split of the last round is the one written.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/block_writer.h"
#include "pack/match_finder.h"

namespace pack {

struct OptimalParams {
  int depth;        // tree nodes visited per position
  int nice_length;  // a match this long ends the search and is taken whole
  int rounds;       // parses per chunk
};

class OptimalParser {
 public:
  OptimalParser(const uint8_t* data, uint32_t size, const OptimalParams& params);
  // Appends the tokens for data[begin..end) (chunks in order, each beginning
  // where the last ended) and, when `block_ends` is not null, the ends of
  // the blocks chosen for them (token indexes into `tokens`, at most
  // max_block_symbols apart).
  void parse(uint32_t begin, uint32_t end, uint32_t max_block_symbols, std::vector<Token>& tokens,
             std::vector<uint32_t>* block_ends);

  // Prices in 1/16 bits.
  static constexpr int COST_SCALE = 16;
  struct Prices {
    uint32_t chars[CHAR_SYMBOLS];
    uint32_t positions[POSITION_SYMBOLS];  // the extra bits included
  };

 private:
  void find_matches(uint32_t begin, uint32_t end);
  void greedy_histograms(uint32_t begin, uint32_t end, Histogram& histogram) const;
  // One minimum-cost parse of the chunk; region r of the chunk (positions
  // from region_starts[r]) is priced with prices[r].
  void cheapest_path(uint32_t begin, uint32_t end, const std::vector<uint32_t>& region_starts,
                     const std::vector<Prices>& prices, std::vector<Token>& out);

  const uint8_t* data_;
  uint32_t size_;
  OptimalParams params_;
  BinaryTreeFinder finder_;
  // The chunk's matches: those of position begin + i are
  // matches_[first_match_[i] .. first_match_[i + 1]).
  std::vector<Match> matches_;
  std::vector<uint32_t> first_match_;
  std::vector<uint32_t> cost_;  // cheapest cost from position begin + i to the end
  std::vector<Token> choice_;   // the first token of that path
};

// Prices from a histogram: each symbol at the length its code would give it;
// symbols the histogram lacks a little dearer than the dearest it has.
void prices_from_histogram(const Histogram& histogram, OptimalParser::Prices& prices);

}  // namespace pack
