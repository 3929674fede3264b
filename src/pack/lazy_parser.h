// The fast parsers of methods 2 and 3 over hash chains.
//
// Method 2 matches lazily: a match found at one position is held back while
// the next position is searched, and given up for a literal when the next
// one is longer.  Method 3 takes every match as soon as it finds it and
// searches shorter chains.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/block_writer.h"
#include "pack/match_finder.h"

namespace pack {

struct LazyParams {
  int chain_limit;  // links followed per search
  int nice_length;  // a match this long ends the search
  int good_length;  // with a held match this long, search a quarter as far
  int lazy_length;  // a held match this long is taken without looking further
  bool lazy;
};

LazyParams lazy_params_for_method(int method);

class LazyParser {
 public:
  LazyParser(const uint8_t* data, uint32_t size, const LazyParams& params);
  // Appends the tokens for data[begin..end); chunks must come in order,
  // each beginning where the last ended.  No match runs past `end`.
  void parse(uint32_t begin, uint32_t end, std::vector<Token>& tokens);

 private:
  int search(uint32_t position, uint32_t end, int chain_limit, int& distance);
  void insert_up_to(uint32_t end);

  const uint8_t* data_;
  uint32_t size_;
  LazyParams params_;
  HashChainFinder finder_;
  uint32_t inserted_ = 0;  // positions below this are in the chains
};

}  // namespace pack
