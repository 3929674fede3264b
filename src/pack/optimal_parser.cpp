#include "pack/optimal_parser.h"

#include <algorithm>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pack/block_splitter.h"
#include "pack/huffman_lengths.h"

namespace pack {

namespace {

// A candidate's cost and its length share one 32-bit key, cost above, so
// that one minimum picks the cheapest and, of equal costs, the shortest.
// Every byte of a path costs at most 16 bits (a literal at most 16, a match
// at most 16 + 16 + 15 bits for 3 or more bytes), so the costs of a chunk of
// MAX_CHUNK bytes stay below 2^22 and the keys below 2^31.
constexpr int KEY_LENGTH_BITS = 9;
static_assert(MAX_MATCH < (1 << KEY_LENGTH_BITS));
static_assert(uint64_t(OptimalParser::MAX_CHUNK) * 16 < (uint64_t(1) << (31 - KEY_LENGTH_BITS)));

template <int N>
void code_prices(const uint32_t* counts, uint32_t* prices) {
  uint64_t frequencies[N];
  uint8_t lengths[N];
  for (int s = 0; s < N; s++) frequencies[s] = counts[s];
  limited_code_lengths(frequencies, N, MAX_CODE_LENGTH, lengths);
  int longest = 0;
  for (int s = 0; s < N; s++) longest = std::max<int>(longest, lengths[s]);
  uint32_t missing = uint32_t(std::min(longest + 1, MAX_CODE_LENGTH));
  for (int s = 0; s < N; s++) prices[s] = lengths[s] == 0 ? missing : lengths[s];
}

// The smallest key (path cost << KEY_LENGTH_BITS | length) for the lengths
// first..last at one distance.  The hot loop of the parse: four lengths at
// a time where SSE2 is there (keys stay below 2^31, so signed compares do).
inline uint32_t cheapest_length(const uint32_t* length_prices, const uint32_t* cost_from,
                                uint32_t distance_price, uint32_t first, uint32_t last) {
  uint32_t best = UINT32_MAX;
  uint32_t length = first;
#if defined(__SSE2__)
  if (last - first >= 4) {
    __m128i best4 = _mm_set1_epi32(INT32_MAX);
    __m128i lengths = _mm_setr_epi32(int(length), int(length + 1), int(length + 2), int(length + 3));
    const __m128i four = _mm_set1_epi32(4);
    const __m128i distance = _mm_set1_epi32(int(distance_price));
    for (; length + 3 <= last; length += 4) {
      __m128i price = _mm_loadu_si128(reinterpret_cast<const __m128i*>(length_prices + length));
      __m128i cost = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cost_from + length));
      __m128i key = _mm_or_si128(
          _mm_slli_epi32(_mm_add_epi32(_mm_add_epi32(price, cost), distance), KEY_LENGTH_BITS), lengths);
      __m128i smaller = _mm_cmplt_epi32(key, best4);
      best4 = _mm_or_si128(_mm_and_si128(smaller, key), _mm_andnot_si128(smaller, best4));
      lengths = _mm_add_epi32(lengths, four);
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), best4);
    best = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
  }
#endif
  for (; length <= last; length++) {
    uint32_t key = ((length_prices[length] + distance_price + cost_from[length]) << KEY_LENGTH_BITS) | length;
    best = std::min(best, key);
  }
  return best;
}

}  // namespace

void prices_from_histogram(const Histogram& histogram, OptimalParser::Prices& prices) {
  code_prices<CHAR_SYMBOLS>(histogram.chars, prices.chars);
  code_prices<POSITION_SYMBOLS>(histogram.positions, prices.positions);
  for (int p = 0; p < POSITION_SYMBOLS; p++) prices.positions[p] += uint32_t(position_extra_bits(p));
}

OptimalParser::OptimalParser(const uint8_t* data, uint32_t size, const OptimalParams& params)
    : data_(data), size_(size), params_(params), finder_(data) {}

void OptimalParser::prime(uint32_t end) {
  primed_ = end > 0;
  for (uint32_t p = 0; p < end; p++) {
    uint32_t left = size_ - p;
    if (left < 4) break;  // too few bytes to hash
    if (left >= 5) finder_.prefetch(p + 1);
    finder_.insert(p, int(std::min<uint32_t>(MAX_MATCH, left)), params_.nice_length, params_.depth);
  }
}

uint32_t OptimalParser::find_matches(uint32_t begin, uint32_t end) {
  first_match_.resize(end - begin + 1);
  if (matches_.size() < end - begin) matches_.resize(std::min<uint32_t>(end - begin, MATCH_CACHE_LIMIT));
  uint32_t used = 0;
  uint32_t skip_until = begin;
  for (uint32_t p = begin; p < end; p++) {
    first_match_[p - begin] = used;
    uint32_t left = size_ - p;
    if (left < 4) continue;  // too few bytes to hash; the end takes literals
    int max_length = int(std::min<uint32_t>(MAX_MATCH, left));
    if (left >= 5) finder_.prefetch(p + 1);
    if (p < skip_until) {
      finder_.insert(p, max_length, params_.nice_length, params_.depth);
      continue;
    }
    // Room for the most matches one position can have; when the cache
    // cannot give it, the chunk ends here (never before its first byte).
    if (used + MAX_MATCH > MATCH_CACHE_LIMIT && p > begin) {
      first_match_[p - begin] = used;
      first_match_.resize(p - begin + 1);
      clip_matches(begin, p);
      return p;
    }
    if (matches_.size() < used + MAX_MATCH) matches_.resize(std::min<size_t>(matches_.size() * 2 + MAX_MATCH, MATCH_CACHE_LIMIT + MAX_MATCH));
    Match* found = matches_.data() + used;
    int count = finder_.find_and_insert(p, max_length, params_.nice_length, params_.depth, found);
    if (count == 0) continue;
    int longest = found[count - 1].length;
    // A match past the chunk's end is cut there.
    int room = int(std::min<uint32_t>(MAX_MATCH, end - p));
    if (longest > room) {
      int k = 0;
      while (k < count && found[k].length < room) k++;
      if (room >= MIN_MATCH) found[k++].length = uint16_t(room);
      count = k;
    }
    used += uint32_t(count);
    // After a long match the positions it covers are only entered into the
    // trees: searching them costs much and rarely finds a better path.
    if (longest >= params_.nice_length) skip_until = std::min(end, p + uint32_t(longest));
  }
  first_match_[end - begin] = used;
  return end;
}

void OptimalParser::clip_matches(uint32_t begin, uint32_t end) {
  // Only the last MAX_MATCH positions can reach past the end.  Their lists
  // shrink in place: each keeps its matches shorter than the room left and
  // the first longer one cut to the room.
  const uint32_t n = end - begin;
  uint32_t i = n > uint32_t(MAX_MATCH) ? n - uint32_t(MAX_MATCH) : 0;
  uint32_t write = first_match_[i];
  for (; i < n; i++) {
    const uint32_t read_first = first_match_[i], read_last = first_match_[i + 1];
    const uint32_t room = n - i;
    first_match_[i] = write;
    for (uint32_t k = read_first; k < read_last; k++) {
      Match m = matches_[k];
      if (m.length >= room) {
        if (room >= uint32_t(MIN_MATCH)) matches_[write++] = Match{uint16_t(room), m.distance};
        break;
      }
      matches_[write++] = m;
    }
  }
  first_match_[n] = write;
}

void OptimalParser::greedy_tokens(uint32_t begin, uint32_t end, std::vector<Token>& out) const {
  for (uint32_t p = begin; p < end;) {
    uint32_t i = p - begin;
    uint32_t first = first_match_[i], last = first_match_[i + 1];
    if (last > first) {
      Match m = matches_[last - 1];
      if (m.length > MIN_MATCH || m.distance < 2048) {
        out.push_back(match_token(m.length, m.distance));
        p += m.length;
        continue;
      }
    }
    out.push_back(literal_token(data_[p]));
    p++;
  }
}

void OptimalParser::cheapest_path(uint32_t begin, uint32_t end, std::vector<Token>& out) {
  const uint32_t n = end - begin;
  cost_.resize(n + 1);
  choice_.resize(n + 1);
  cost_[n] = 0;
  size_t region = region_starts_.size() - 1;
  const Prices* price = &prices_[region];
  for (uint32_t i = n; i-- > 0;) {
    uint32_t p = begin + i;
    while (p < region_starts_[region]) price = &prices_[--region];
    uint32_t best = ((price->chars[data_[p]] + cost_[i + 1]) << KEY_LENGTH_BITS) | 1;
    uint16_t best_distance = 0;
    const Match* m = matches_.data() + first_match_[i];
    const Match* last = matches_.data() + first_match_[i + 1];
    const uint32_t* length_prices = price->chars + LENGTH_OFFSET;
    const uint32_t* cost_from = cost_.data() + i;
    uint32_t length = MIN_MATCH;
    // A match of nice_length or more is taken whole: the positions it
    // covers were not searched (find_matches), so a shorter cut of it would
    // go on with literals, and pricing its every length is the parse's
    // dearest work in repetitive data.
    if (m != last && last[-1].length >= params_.nice_length) {
      m = last - 1;
      length = m->length;
    }
    for (; m != last; ++m) {
      // Every length up to the match's own is on offer at its distance.
      uint32_t match_best = cheapest_length(length_prices, cost_from,
                                            price->positions[position_symbol(m->distance)], length, m->length);
      length = m->length + 1u;
      if (match_best < best) {
        best = match_best;
        best_distance = m->distance;
      }
    }
    cost_[i] = best >> KEY_LENGTH_BITS;
    uint32_t best_length = best & ((1u << KEY_LENGTH_BITS) - 1);
    choice_[i] = best_length == 1 ? literal_token(data_[p]) : match_token(int(best_length), best_distance);
  }
  for (uint32_t i = 0; i < n;) {
    Token t = choice_[i];
    out.push_back(t);
    i += is_match(t) ? uint32_t(match_length(t)) : 1;
  }
}

void OptimalParser::price_blocks(uint32_t begin, const std::vector<Token>& tokens, const std::vector<uint32_t>& ends,
                                 bool blend_previous) {
  region_starts_.clear();
  prices_.resize(ends.size());
  uint32_t position = begin;
  uint32_t k = 0;
  for (size_t b = 0; b < ends.size(); b++) {
    region_starts_.push_back(position);
    Histogram histogram;
    for (; k < ends[b]; k++) {
      histogram.add(tokens[k]);
      position += is_match(tokens[k]) ? uint32_t(match_length(tokens[k])) : 1;
    }
    if (blend_previous && previous_.symbols > 0) {
      // The block's greedy counts plus four times as many from the last
      // real parse, in its proportions.
      double scale = 4.0 * double(histogram.symbols) / double(previous_.symbols);
      for (int s = 0; s < CHAR_SYMBOLS; s++) histogram.chars[s] += uint32_t(previous_.chars[s] * scale + 0.5);
      for (int p = 0; p < POSITION_SYMBOLS; p++)
        histogram.positions[p] += uint32_t(previous_.positions[p] * scale + 0.5);
    }
    prices_from_histogram(histogram, prices_[b]);
  }
}

uint32_t OptimalParser::parse(uint32_t begin, uint32_t end, std::vector<Token>& tokens) {
  if (begin >= end) return end;
  end = find_matches(begin, end);

  std::vector<Token> round_tokens;
  std::vector<uint32_t> ends;
  greedy_tokens(begin, end, round_tokens);
  // The first chunk after a dictionary has no parse of the bytes before it
  // to lean on, as it would have with the input compressed whole: its
  // first prices are the greedy parse's alone, too rich in matches, and one
  // more round corrects them.  (The first chunk of an input gets no such
  // round: a small file is all first chunk, and would take a third longer.)
  const int rounds = params_.rounds + (previous_.symbols == 0 && primed_ ? 1 : 0);
  for (int round = 0; round < rounds; round++) {
    ends.clear();
    split_blocks(round_tokens, MAX_BLOCK_SYMBOLS, ends, params_.split);
    price_blocks(begin, round_tokens, ends, round == 0);
    round_tokens.clear();
    cheapest_path(begin, end, round_tokens);
  }
  previous_ = Histogram{};
  for (Token t : round_tokens) previous_.add(t);
  tokens.insert(tokens.end(), round_tokens.begin(), round_tokens.end());
  return end;
}

}  // namespace pack
