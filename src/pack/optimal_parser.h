// The parser of method 1: a minimum-cost path through all the matches that
// the binary trees find, priced with the code lengths the blocks will have.
//
// For a chunk of input the matches of every position are found once and
// kept.  A greedy walk over them gives a first parse, which the block
// splitter cuts into blocks; each block is priced by its own statistics,
// blended with (and outweighed by) those of the previous chunk's final
// parse: a greedy parse takes too many matches, the last real parse shows
// the proportions the cheapest path will have.  Then the
// cheapest path is found by dynamic programming from the chunk's end
// backwards, trying every length of every match.  Further rounds (if asked)
// re-price each block from the parse before.  The blocks written are cut
// afresh from the final tokens.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/block_splitter.h"
#include "pack/block_writer.h"
#include "pack/match_finder.h"

namespace pack {

struct OptimalParams {
  int depth;        // tree nodes visited per position
  int nice_length;  // a match this long ends the search and is taken whole
  int rounds;       // minimum-cost parses per chunk, at least 1
  SplitEffort split = SplitEffort::usual;  // for the blocks each round prices
};

class OptimalParser {
 public:
  // The most bytes one parse() may take: path costs must fit their keys,
  // and a chunk's costs, choices and match lists are held at once (12
  // bytes a position, plus up to 2 MiB of matches, on each thread).  Twice
  // as long a chunk gains under 0.01 %.
  static constexpr uint32_t MAX_CHUNK = 1u << 17;

  // Matches found for one chunk are held together; a chunk ends early
  // rather than hold more than this many (4 bytes each).
  static constexpr uint32_t MATCH_CACHE_LIMIT = 1u << 19;

  OptimalParser(const uint8_t* data, uint32_t size, const OptimalParams& params);
  // Enters data[0..end) into the match finder without parsing it: the
  // dictionary of a piece.  Before the first parse().
  void prime(uint32_t end);
  // Appends the tokens for data[begin..e) and returns e: `end`, or less
  // (but more than begin) where the chunk's matches filled the cache.
  // Chunks in order, each beginning where the last ended (or where prime()
  // stopped), at most MAX_CHUNK bytes.
  uint32_t parse(uint32_t begin, uint32_t end, std::vector<Token>& tokens);

  // Prices in whole bits, as the code lengths they come from.
  struct Prices {
    uint32_t chars[CHAR_SYMBOLS];
    uint32_t positions[POSITION_SYMBOLS];  // the extra bits included
  };

 private:
  // Returns the chunk's end: `end`, or less when the cache is full.
  uint32_t find_matches(uint32_t begin, uint32_t end);
  // Cuts the matches of the positions before `end` that run past it.
  void clip_matches(uint32_t begin, uint32_t end);
  void greedy_tokens(uint32_t begin, uint32_t end, std::vector<Token>& out) const;
  // Prices for each block of a parse; region_starts[b] is the input position
  // of block b's first token.
  void price_blocks(uint32_t begin, const std::vector<Token>& tokens, const std::vector<uint32_t>& ends,
                    bool blend_previous);
  // One minimum-cost parse of the chunk with the current prices.
  void cheapest_path(uint32_t begin, uint32_t end, std::vector<Token>& out);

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
  std::vector<uint32_t> region_starts_;
  std::vector<Prices> prices_;
  Histogram previous_;  // the final parse of the previous chunk
  bool primed_ = false;  // the input began with a dictionary
};

// Prices from a histogram: each symbol at the length its code would give it;
// symbols the histogram lacks one bit dearer than the dearest it has.
void prices_from_histogram(const Histogram& histogram, OptimalParser::Prices& prices);

}  // namespace pack
