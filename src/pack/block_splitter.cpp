#include "pack/block_splitter.h"

#include <cmath>
#include <memory>

namespace pack {

namespace {

// n * log2(n), from a table for the counts that blocks usually have.
class EntropyTable {
 public:
  EntropyTable() : values_(new float[SIZE]) {
    values_[0] = 0;
    for (uint32_t n = 1; n < SIZE; n++) values_[n] = float(double(n) * std::log2(double(n)));
  }
  double operator()(uint32_t n) const {
    return n < SIZE ? double(values_[n]) : double(n) * std::log2(double(n));
  }

 private:
  static constexpr uint32_t SIZE = 1 << 17;
  std::unique_ptr<float[]> values_;
};

const EntropyTable& n_log_n() {
  static const EntropyTable table;
  return table;
}

// Entropy of a code's symbols in bits, and an estimate of its length list.
template <int N>
double code_bits(const uint32_t* counts, double& list_bits, int per_length_bits, int per_run_bits) {
  const EntropyTable& table = n_log_n();
  uint64_t total = 0;
  double sum = 0;
  int used = 0;
  int runs = 0;
  bool in_run = false;
  for (int s = 0; s < N; s++) {
    uint32_t c = counts[s];
    if (c == 0) {
      if (!in_run) runs++;
      in_run = true;
      continue;
    }
    in_run = false;
    used++;
    total += c;
    sum += table(c);
  }
  if (used <= 1) {
    list_bits += 2 * 9;
    return 0;
  }
  list_bits += double(used) * per_length_bits + double(runs) * per_run_bits;
  return table(uint32_t(total)) - sum;
}

// Moves each boundary between two blocks, in steps of REFINE_STEP tokens up
// to REFINE_REACH either way, to where the two blocks' estimates add up
// least.  A boundary found by merging whole segments sits on a segment
// edge; the change in the data seldom does.
constexpr uint32_t REFINE_STEP = 32;
constexpr uint32_t REFINE_REACH = 512;

void refine_boundaries(std::span<const Token> tokens, uint32_t max_symbols, std::span<uint32_t> ends) {
  Histogram left, right;
  for (size_t b = 0; b + 1 < ends.size(); b++) {
    const uint32_t start = b == 0 ? 0 : ends[b - 1];
    const uint32_t stop = ends[b + 1];
    const uint32_t now = ends[b];
    // Candidates: both blocks keep at least one step and at most
    // max_symbols tokens.
    uint32_t lowest = now > start + REFINE_REACH ? now - REFINE_REACH : start + 1;
    if (stop - lowest > max_symbols) lowest = stop - max_symbols;
    uint32_t highest = std::min(now + REFINE_REACH, stop - 1);
    if (highest - start > max_symbols) highest = start + max_symbols;
    if (lowest >= highest) continue;
    left = Histogram{};
    right = Histogram{};
    for (uint32_t k = start; k < lowest; k++) left.add(tokens[k]);
    for (uint32_t k = lowest; k < stop; k++) right.add(tokens[k]);
    uint32_t best = now;
    double best_bits = -1;
    for (uint32_t cut = lowest;; ) {
      double bits = estimated_block_bits(left) + estimated_block_bits(right);
      if (best_bits < 0 || bits < best_bits) {
        best_bits = bits;
        best = cut;
      }
      uint32_t next_cut = std::min(cut + REFINE_STEP, highest);
      if (next_cut == cut) break;
      for (uint32_t k = cut; k < next_cut; k++) {
        left.add(tokens[k]);
        right.remove(tokens[k]);
      }
      cut = next_cut;
    }
    ends[b] = best;
  }
}

}  // namespace

double estimated_block_bits(const Histogram& h) {
  // A header: the block size, the pre-tree list (about 50 bits), about 4.5
  // bits per character/length code length and 7 per zero run, about 3.5
  // bits per position length.
  double list_bits = 16 + 50;
  double bits = code_bits<CHAR_SYMBOLS>(h.chars, list_bits, 5, 7);
  bits += code_bits<POSITION_SYMBOLS>(h.positions, list_bits, 4, 0);
  return bits + list_bits;
}

void split_blocks(std::span<const Token> tokens, uint32_t max_symbols, std::vector<uint32_t>& block_ends,
                  SplitEffort effort) {
  const uint32_t total = uint32_t(tokens.size());
  if (total == 0) return;
  // Segments short enough to find changes, long enough for their estimates
  // to mean something.
  const uint32_t segment = std::min<uint32_t>(max_symbols, effort == SplitEffort::best ? 512 : 1024);
  struct Segment {
    uint32_t end;  // token index
    Histogram histogram;
    double bits;
    double gain;  // of merging with the next segment; < 0: not possible
  };
  std::vector<Segment> segments;
  for (uint32_t start = 0; start < total;) {
    uint32_t end = std::min(total, start + segment);
    Segment s;
    s.end = end;
    for (uint32_t k = start; k < end; k++) s.histogram.add(tokens[k]);
    s.bits = estimated_block_bits(s.histogram);
    segments.push_back(s);
    start = end;
  }
  // Merged segments stay in place; `next` links the live ones.
  const size_t count = segments.size();
  std::vector<size_t> next(count), previous(count);
  for (size_t k = 0; k < count; k++) {
    next[k] = k + 1;
    previous[k] = k - 1;  // wraps for the first; never used there
  }
  Histogram merged;
  auto merge_gain = [&](size_t k) {
    if (next[k] >= count) return -1.0;
    const Segment& a = segments[k];
    const Segment& b = segments[next[k]];
    if (a.histogram.symbols + b.histogram.symbols > max_symbols) return -1.0;
    merged = a.histogram;
    merged.add(b.histogram);
    return a.bits + b.bits - estimated_block_bits(merged);
  };
  for (size_t k = 0; k < count; k++) segments[k].gain = merge_gain(k);

  for (;;) {
    size_t best = count;
    double best_gain = 0;
    for (size_t k = 0; k < count; k = next[k])
      if (segments[k].gain > best_gain) {
        best_gain = segments[k].gain;
        best = k;
      }
    if (best == count) break;
    Segment& a = segments[best];
    size_t b = next[best];
    a.histogram.add(segments[b].histogram);
    a.end = segments[b].end;
    a.bits = estimated_block_bits(a.histogram);
    next[best] = next[b];
    if (next[b] < count) previous[next[b]] = best;
    a.gain = merge_gain(best);
    if (best > 0) segments[previous[best]].gain = merge_gain(previous[best]);
  }
  const size_t first_end = block_ends.size();
  for (size_t k = 0; k < count; k = next[k]) block_ends.push_back(segments[k].end);
  if (effort == SplitEffort::best)
    refine_boundaries(tokens, max_symbols, std::span<uint32_t>(block_ends.data() + first_end, block_ends.size() - first_end));
}

void split_single_symbol(std::span<const Token> tokens, uint32_t max_symbols,
                         std::vector<uint32_t>& block_ends) {
  const uint32_t total = uint32_t(tokens.size());
  uint32_t start = 0;
  int position = -1;  // the block's position symbol, -1 before its first match
  for (uint32_t k = 0; k < total; k++) {
    Token t = tokens[k];
    bool cut = k > start && (t.symbol != tokens[start].symbol || k - start == max_symbols);
    if (!cut && is_match(t) && position >= 0 && position_symbol(t.distance) != position) cut = true;
    if (cut) {
      block_ends.push_back(k);
      start = k;
      position = -1;
    }
    if (is_match(t)) position = position_symbol(t.distance);
  }
  if (total > start) block_ends.push_back(total);
}

}  // namespace pack
