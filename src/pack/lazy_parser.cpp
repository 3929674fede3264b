#include "pack/lazy_parser.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace pack {

namespace {

// A 3-byte match further back than this costs more than its three
// literals: the position alone takes 12 or more extra bits.
constexpr int FAR_SHORT_MATCH = 4096;

// Roughly the bits a match saves against literals: 8 a byte, less the
// position's extra bits.
inline int score(int length, int distance) {
  return length * 8 - int(std::bit_width(uint32_t(distance)));
}

}  // namespace

LazyParams lazy_params_for_method(int method) {
  if (method == 2) return LazyParams{128, 128, 16, 64, true};
  return LazyParams{12, 32, 8, 0, false};
}

LazyParser::LazyParser(const uint8_t* data, uint32_t size, const LazyParams& params)
    : data_(data), size_(size), params_(params), finder_(data) {}

void LazyParser::insert_up_to(uint32_t end) {
  // A chain entry needs 3 bytes to hash.
  uint32_t last = size_ >= 3 ? std::min(end, size_ - 2) : 0;
  for (; inserted_ < last; inserted_++) finder_.insert(inserted_);
}

int LazyParser::search(uint32_t position, uint32_t end, int chain_limit, int& distance) {
  insert_up_to(position);
  int max_length = int(std::min<uint32_t>(MAX_MATCH, end - position));
  if (max_length < MIN_MATCH || position + 3 > size_) return 0;
  int length = finder_.find(position, max_length, params_.nice_length, chain_limit, MIN_MATCH - 1, distance);
  if (length == MIN_MATCH && distance >= FAR_SHORT_MATCH) return 0;
  return length < MIN_MATCH ? 0 : length;
}

void LazyParser::parse(uint32_t begin, uint32_t end, std::vector<Token>& tokens) {
  uint32_t p = begin;
  if (!params_.lazy) {
    while (p < end) {
      int distance = 0;
      int length = search(p, end, params_.chain_limit, distance);
      if (length == 0) {
        tokens.push_back(literal_token(data_[p]));
        p++;
      } else {
        tokens.push_back(match_token(length, distance));
        p += uint32_t(length);
      }
    }
    insert_up_to(end);
    return;
  }

  // Lazy: `held` is the match found at p - 1, not yet written.
  int held_length = 0, held_distance = 0;
  bool holding = false;
  while (p < end) {
    int distance = 0;
    int length = 0;
    if (!(holding && held_length >= params_.lazy_length)) {
      int chain = holding && held_length >= params_.good_length ? params_.chain_limit / 4 : params_.chain_limit;
      length = search(p, end, chain, distance);
    }
    if (holding && held_length >= MIN_MATCH &&
        (length <= held_length - 1 || score(length, distance) <= score(held_length, held_distance))) {
      tokens.push_back(match_token(held_length, held_distance));
      p += uint32_t(held_length) - 1;
      holding = false;
      continue;
    }
    if (holding) tokens.push_back(literal_token(data_[p - 1]));
    holding = true;
    held_length = length;
    held_distance = distance;
    p++;
  }
  if (holding) {
    if (held_length >= MIN_MATCH)
      tokens.push_back(match_token(held_length, held_distance));
    else
      tokens.push_back(literal_token(data_[p - 1]));
  }
  insert_up_to(end);
}

}  // namespace pack
