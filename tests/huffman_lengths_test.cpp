// Length-limited code lengths: complete codes within the limit, and the
// cheapest such code (checked against Huffman's when the limit does not
// bind, and by exhaustive search for small alphabets when it does).
#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "pack/huffman_lengths.h"

namespace {

uint64_t cost_of(const std::vector<uint64_t>& f, const std::vector<uint8_t>& lengths) {
  uint64_t c = 0;
  for (size_t s = 0; s < f.size(); s++) c += f[s] * lengths[s];
  return c;
}

// The cost of an unlimited Huffman code: the sum of all merged weights.
uint64_t huffman_cost(const std::vector<uint64_t>& f) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> q;
  for (uint64_t x : f)
    if (x != 0) q.push(x);
  if (q.size() < 2) return q.empty() ? 0 : q.top();
  uint64_t cost = 0;
  while (q.size() > 1) {
    uint64_t a = q.top();
    q.pop();
    uint64_t b = q.top();
    q.pop();
    cost += a + b;
    q.push(a + b);
  }
  return cost;
}

// Checks the code is complete, within the limit, and codes exactly the
// used symbols; returns its cost.
uint64_t check_code(const std::vector<uint64_t>& f, int limit) {
  std::vector<uint8_t> lengths(f.size(), 99);
  pack::limited_code_lengths(f.data(), int(f.size()), limit, lengths.data());
  uint64_t kraft = 0;
  int used = 0;
  for (size_t s = 0; s < f.size(); s++) {
    if (f[s] == 0) {
      EXPECT_EQ(lengths[s], 0) << "symbol " << s;
      continue;
    }
    used++;
    EXPECT_GE(lengths[s], 1) << "symbol " << s;
    EXPECT_LE(lengths[s], limit) << "symbol " << s;
    kraft += uint64_t(1) << (16 - lengths[s]);
  }
  if (used >= 2) {
    EXPECT_EQ(kraft, uint64_t(65536)) << "not a complete code";
  }
  return cost_of(f, lengths);
}

TEST(LimitedCodeLengths, HuffmanOptimalWhenTheLimitDoesNotBind) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; round++) {
    size_t n = 2 + rng() % 509;
    std::vector<uint64_t> f(n);
    for (auto& x : f) x = rng() % 3 == 0 ? 0 : 1 + rng() % 1000;
    f[rng() % n] = 1 + rng() % 50;  // at least two used symbols
    f[rng() % n] = 1 + rng() % 50;
    EXPECT_EQ(check_code(f, 16), huffman_cost(f)) << "round " << round;
  }
}

TEST(LimitedCodeLengths, SkewedFrequenciesStayWithinTheLimit) {
  // Fibonacci weights would give a Huffman code as deep as the alphabet.
  for (int limit : {7, 12, 16}) {
    std::vector<uint64_t> f = {1, 1};
    while (f.size() < 40) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    uint64_t cost = check_code(f, limit);
    EXPECT_GE(cost, huffman_cost(f));
  }
  std::vector<uint64_t> halving(510);
  for (size_t s = 0; s < halving.size(); s++) halving[s] = uint64_t(1) << (s < 40 ? 40 - s : 0);
  check_code(halving, 16);
}

// All length assignments of 1..limit that form a complete code.
uint64_t best_by_search(const std::vector<uint64_t>& f, int limit) {
  uint64_t best = UINT64_MAX;
  std::vector<uint8_t> lengths(f.size());
  std::function<void(size_t, uint64_t)> walk = [&](size_t s, uint64_t kraft) {
    if (kraft > 65536) return;
    if (s == f.size()) {
      if (kraft == 65536) best = std::min(best, cost_of(f, lengths));
      return;
    }
    for (int l = 1; l <= limit; l++) {
      lengths[s] = uint8_t(l);
      walk(s + 1, kraft + (uint64_t(1) << (16 - l)));
    }
  };
  walk(0, 0);
  return best;
}

TEST(LimitedCodeLengths, OptimalUnderABindingLimit) {
  std::mt19937 rng(9);
  for (int round = 0; round < 60; round++) {
    size_t n = 3 + rng() % 5;  // 3..7 symbols
    int limit = 3;
    std::vector<uint64_t> f(n);
    for (auto& x : f) x = 1 + (rng() % 4 == 0 ? rng() % 1000 : rng() % 5);
    EXPECT_EQ(check_code(f, limit), best_by_search(f, limit)) << "round " << round;
  }
}

TEST(LimitedCodeLengths, OneAndTwoSymbols) {
  std::vector<uint64_t> f(19, 0);
  f[4] = 7;
  std::vector<uint8_t> lengths(19);
  pack::limited_code_lengths(f.data(), 19, 16, lengths.data());
  EXPECT_EQ(lengths[4], 1);
  f[18] = 1000;
  check_code(f, 16);
  pack::limited_code_lengths(f.data(), 19, 16, lengths.data());
  EXPECT_EQ(lengths[4], 1);
  EXPECT_EQ(lengths[18], 1);
}

// Codes in the order the decoder gives them: by length, then by symbol.
TEST(CanonicalCodes, ShortestFirstThenSymbolOrder) {
  const uint8_t lengths[] = {3, 0, 2, 3, 2, 2};
  uint16_t codes[6];
  pack::canonical_codes(lengths, 6, codes);
  EXPECT_EQ(codes[2], 0b00);
  EXPECT_EQ(codes[4], 0b01);
  EXPECT_EQ(codes[5], 0b10);
  EXPECT_EQ(codes[0], 0b110);
  EXPECT_EQ(codes[3], 0b111);
}

}  // namespace
