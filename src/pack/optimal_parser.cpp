#include "pack/optimal_parser.h"

#include <algorithm>

#include "pack/block_splitter.h"
#include "pack/huffman_lengths.h"

namespace pack {

namespace {

constexpr uint32_t SCALE = OptimalParser::COST_SCALE;

template <int N>
void code_prices(const uint32_t* counts, uint32_t* prices) {
  uint64_t frequencies[N];
  uint8_t lengths[N];
  for (int s = 0; s < N; s++) frequencies[s] = counts[s];
  limited_code_lengths(frequencies, N, MAX_CODE_LENGTH, lengths);
  int longest = 0;
  for (int s = 0; s < N; s++) longest = std::max<int>(longest, lengths[s]);
  uint32_t missing = uint32_t(std::min(longest + 2, MAX_CODE_LENGTH)) * SCALE;
  for (int s = 0; s < N; s++) prices[s] = lengths[s] == 0 ? missing : lengths[s] * SCALE;
}

}  // namespace

void prices_from_histogram(const Histogram& histogram, OptimalParser::Prices& prices) {
  code_prices<CHAR_SYMBOLS>(histogram.chars, prices.chars);
  code_prices<POSITION_SYMBOLS>(histogram.positions, prices.positions);
  for (int p = 0; p < POSITION_SYMBOLS; p++) prices.positions[p] += uint32_t(position_extra_bits(p)) * SCALE;
}

OptimalParser::OptimalParser(const uint8_t* data, uint32_t size, const OptimalParams& params)
    : data_(data), size_(size), params_(params), finder_(data, size) {}

void OptimalParser::find_matches(uint32_t begin, uint32_t end) {
  matches_.clear();
  first_match_.clear();
  Match found[MAX_MATCH];
  uint32_t skip_until = begin;
  for (uint32_t p = begin; p < end; p++) {
    first_match_.push_back(uint32_t(matches_.size()));
    uint32_t left = size_ - p;
    if (left < 4) continue;  // too few bytes to hash; the end takes literals
    int max_length = int(std::min<uint32_t>(MAX_MATCH, left));
    if (p < skip_until) {
      finder_.insert(p, max_length, params_.nice_length, params_.depth);
      continue;
    }
    int count = finder_.find_and_insert(p, max_length, params_.nice_length, params_.depth, found);
    // A match past the chunk's end is cut there.
    int room = int(std::min<uint32_t>(MAX_MATCH, end - p));
    for (int k = 0; k < count; k++) {
      Match m = found[k];
      if (m.length > room) {
        if (room < MIN_MATCH) break;
        m.length = uint16_t(room);
        matches_.push_back(m);
        break;
      }
      matches_.push_back(m);
    }
    // After a long match the positions it covers are only entered into the
    // trees: searching them costs much and rarely finds a better path.
    if (count > 0 && found[count - 1].length >= params_.nice_length)
      skip_until = std::min(end, p + found[count - 1].length);
  }
  first_match_.push_back(uint32_t(matches_.size()));
}

void OptimalParser::greedy_histograms(uint32_t begin, uint32_t end, Histogram& histogram) const {
  for (uint32_t p = begin; p < end;) {
    uint32_t i = p - begin;
    uint32_t first = first_match_[i], last = first_match_[i + 1];
    if (last > first) {
      Match m = matches_[last - 1];
      if (m.length > MIN_MATCH || m.distance < 2048) {
        histogram.add(match_token(m.length, m.distance));
        p += m.length;
        continue;
      }
    }
    histogram.add(literal_token(data_[p]));
    p++;
  }
}

void OptimalParser::cheapest_path(uint32_t begin, uint32_t end, const std::vector<uint32_t>& region_starts,
                                  const std::vector<Prices>& prices, std::vector<Token>& out) {
  const uint32_t n = end - begin;
  cost_.resize(n + 1);
  choice_.resize(n + 1);
  cost_[n] = 0;
  size_t region = region_starts.size() - 1;
  const Prices* price = &prices[region];
  for (uint32_t i = n; i-- > 0;) {
    uint32_t p = begin + i;
    while (p < region_starts[region]) price = &prices[--region];
    uint32_t best = price->chars[data_[p]] + cost_[i + 1];
    Token choice = literal_token(data_[p]);
    int length = MIN_MATCH;
    const uint32_t* length_prices = price->chars + LENGTH_OFFSET;
    for (uint32_t k = first_match_[i]; k < first_match_[i + 1]; k++) {
      Match m = matches_[k];
      uint32_t distance_price = price->positions[position_symbol(m.distance)];
      // Every length up to the match's own is on offer at this distance.
      for (; length <= m.length; length++) {
        uint32_t c = length_prices[length] + distance_price + cost_[i + uint32_t(length)];
        if (c < best) {
          best = c;
          choice = match_token(length, m.distance);
        }
      }
    }
    cost_[i] = best;
    choice_[i] = choice;
  }
  for (uint32_t i = 0; i < n;) {
    Token t = choice_[i];
    out.push_back(t);
    i += is_match(t) ? uint32_t(match_length(t)) : 1;
  }
}

void OptimalParser::parse(uint32_t begin, uint32_t end, uint32_t max_block_symbols, std::vector<Token>& tokens,
                          std::vector<uint32_t>* block_ends) {
  if (begin >= end) return;
  find_matches(begin, end);

  std::vector<uint32_t> region_starts{begin};
  std::vector<Prices> prices(1);
  {
    Histogram histogram;
    greedy_histograms(begin, end, histogram);
    prices_from_histogram(histogram, prices[0]);
  }
  std::vector<Token> round_tokens;
  std::vector<uint32_t> ends;
  for (int round = 0;; round++) {
    round_tokens.clear();
    cheapest_path(begin, end, region_starts, prices, round_tokens);
    ends.clear();
    split_blocks(round_tokens, max_block_symbols, ends);
    if (round + 1 >= params_.rounds) break;
    // Price each block of this round by its own statistics.
    region_starts.clear();
    prices.resize(ends.size());
    uint32_t position = begin;
    uint32_t k = 0;
    for (size_t b = 0; b < ends.size(); b++) {
      region_starts.push_back(position);
      Histogram histogram;
      for (; k < ends[b]; k++) {
        histogram.add(round_tokens[k]);
        position += is_match(round_tokens[k]) ? uint32_t(match_length(round_tokens[k])) : 1;
      }
      prices_from_histogram(histogram, prices[b]);
    }
  }
  uint32_t base = uint32_t(tokens.size());
  tokens.insert(tokens.end(), round_tokens.begin(), round_tokens.end());
  if (block_ends != nullptr)
    for (uint32_t e : ends) block_ends->push_back(base + e);
}

}  // namespace pack
