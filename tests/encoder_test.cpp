// Round trips through the program's own window decoder, for every method,
// over the inputs and block layouts that reach each of the decoder's paths;
// the encoder's statistics show that each case really produced what it aims
// at (a 256-byte match, a single-symbol code, a code past the lookup table).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "decode/stream_format.h"
#include "pack/archive_writer.h"
#include "pack/encoder.h"
#include "support/inprocess_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Text-like input: words of a small vocabulary in lines, with numbers, so it
// has matches of all lengths and distances.
Bytes text_bytes(size_t n, uint32_t seed) {
  static const char* words[] = {"the", "window", "decoder", "reads", "a", "block", "of", "symbols",
                                "match", "length", "position", "code", "table", "with", "bits",
                                "compressed", "archive", "entry", "header", "and", "every", "byte",
                                "literal", "tree", "canonical", "Huffman", "lengths", "run", "zero"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    int line = 3 + int(rng() % 12);
    for (int k = 0; k < line; k++) {
      s += words[rng() % (sizeof words / sizeof *words)];
      if (rng() % 7 == 0) s += std::to_string(rng() % 100000);
      s += k + 1 < line ? ' ' : '\n';
    }
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// Noise as in compressed files: random bytes, a sixteenth of them from a
// narrower range, with a repeat of 3..10 earlier bytes every 20 to 80 bytes.
Bytes noise_with_repeats(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    for (size_t k = 20 + rng() % 60; k > 0; k--) b.push_back(uint8_t(rng() % 16 == 0 ? rng() % 96 : rng()));
    size_t length = 3 + rng() % 8;
    size_t from = rng() % (b.size() - length);
    for (size_t k = 0; k < length; k++) b.push_back(b[from + k]);
  }
  b.resize(n);
  return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Compresses, decodes in-process and checks the result byte for byte.
pack::EncoderStats round_trip(const Bytes& input, const pack::EncoderSettings& settings,
                              const std::string& password = "", uint8_t modifier = 0) {
  pack::EncoderStats stats;
  Bytes compressed = pack::compress(input, settings, &stats);
  InProcessEntry entry;
  entry.original_size = uint32_t(input.size());
  entry.file_crc = crc32_of(input.data(), input.size());
  entry.method = settings.method;
  if (!password.empty()) {
    entry.garbled = true;
    entry.password = password;
    entry.password_modifier = modifier;
    compressed = garble(compressed, modifier, password);
  }
  entry.data = compressed;
  InProcessResult result = decode_in_process(entry);
  EXPECT_FALSE(result.fatal) << result.output;
  EXPECT_EQ(result.crc, entry.file_crc);
  EXPECT_EQ(result.compressed_left, 0u) << "the decoder left data bytes unread";
  EXPECT_EQ(result.decoded.size(), input.size());
  if (result.decoded != input) {
    size_t k = 0;
    while (k < input.size() && k < result.decoded.size() && input[k] == result.decoded[k]) k++;
    ADD_FAILURE() << "first difference at byte " << k;
  }
  return stats;
}

struct Case {
  const char* name;
  std::function<Bytes()> input;
  std::function<void(pack::EncoderSettings&)> configure;
  // Checks that the case reached what it is for.
  std::function<void(const pack::EncoderStats&)> expect;
};

void nothing(pack::EncoderSettings&) {}
void any(const pack::EncoderStats&) {}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"empty", [] { return Bytes{}; }, nothing,
       [](const pack::EncoderStats& s) { EXPECT_EQ(s.blocks, 0u); }},
      {"one_byte", [] { return Bytes{0x41}; }, nothing,
       [](const pack::EncoderStats& s) {
         EXPECT_EQ(s.blocks, 1u);
         EXPECT_EQ(s.single_symbol_char_codes, 1u);
       }},
      {"random", [] { return random_bytes(70000, 1); }, nothing, any},
      // One literal, then matches with d = 0 only: the position code has
      // the single symbol 0.
      {"long_run", [] { return Bytes(100000, 'z'); }, nothing,
       [](const pack::EncoderStats& s) {
         EXPECT_EQ(s.longest_match, MAX_MATCH);
         EXPECT_EQ(s.largest_distance, 0);
         EXPECT_EQ(s.single_symbol_position_codes, s.blocks);
       }},
      {"runs_in_text", [] { return concat({text_bytes(5000, 2), Bytes(70000, 0), text_bytes(5000, 2)}); }, nothing,
       any},
      {"text", [] { return text_bytes(300000, 3); }, nothing, any},
      {"window_minus_1", [] { return text_bytes(WINDOW_SIZE - 1, 4); }, nothing, any},
      {"window", [] { return text_bytes(WINDOW_SIZE, 5); }, nothing, any},
      {"window_plus_1", [] { return text_bytes(WINDOW_SIZE + 1, 6); }, nothing, any},
      {"several_windows", [] { return concat({text_bytes(3 * WINDOW_SIZE, 7), random_bytes(WINDOW_SIZE + 17, 8)}); },
       nothing,
       [](const pack::EncoderStats& s) { EXPECT_GT(s.window_crossing_matches, 0u); }},
      // Random bytes, then a repeat of their first 300 bytes from exactly
      // 26624 bytes back: d = 26623 with a 256-byte match.
      {"farthest_longest_match",
       [] {
         Bytes r = random_bytes(WINDOW_SIZE, 9);
         return concat({r, Bytes(r.begin(), r.begin() + 300), random_bytes(100, 10)});
       },
       nothing,
       [](const pack::EncoderStats& s) {
         EXPECT_EQ(s.largest_distance, WINDOW_SIZE - 1);
         EXPECT_EQ(s.longest_match, MAX_MATCH);
       }},
      {"block_size_65536", [] { return random_bytes(140000, 11); },
       [](pack::EncoderSettings& e) {
         e.block_symbols = 65536;
         e.literals_only = true;
       },
       [](const pack::EncoderStats& s) {
         EXPECT_EQ(s.largest_block, 65536u);
         EXPECT_EQ(s.blocks, 3u);
       }},
      {"blocks_of_1", [] { return text_bytes(20000, 12); }, [](pack::EncoderSettings& e) { e.block_symbols = 1; },
       [](const pack::EncoderStats& s) {
         EXPECT_EQ(s.largest_block, 1u);
         EXPECT_GT(s.blocks_ending_in_match, 0u);
       }},
      {"blocks_of_7", [] { return text_bytes(60000, 13); }, [](pack::EncoderSettings& e) { e.block_symbols = 7; },
       [](const pack::EncoderStats& s) {
         EXPECT_EQ(s.largest_block, 7u);
         EXPECT_GT(s.blocks_ending_in_match, 0u);
       }},
      {"single_symbol_codes", [] { return concat({text_bytes(30000, 14), Bytes(5000, 'q')}); },
       [](pack::EncoderSettings& e) { e.single_symbol_blocks = true; },
       [](const pack::EncoderStats& s) {
         EXPECT_EQ(s.single_symbol_char_codes, s.blocks);
         EXPECT_GT(s.single_symbol_position_codes, 0u);
         EXPECT_EQ(s.longest_char_code, 0);
         EXPECT_EQ(s.longest_position_code, 0);
       }},
      // Every byte value equally often as a literal: all 256 character
      // lengths are 8, so the pre-tree has the single symbol 10.
      {"single_symbol_pretree",
       [] {
         Bytes b;
         for (int k = 0; k < 64 * 256; k++) b.push_back(uint8_t(k * 37));
         return b;
       },
       [](pack::EncoderSettings& e) { e.literals_only = true; },
       [](const pack::EncoderStats& s) { EXPECT_GT(s.single_symbol_pretrees, 0u); }},
      // Literals of already-compressed data: nearly all codes 8 bits long, so
      // the decoder guesses that length for the literal after the next and
      // looks both up at once.  Short repeats every few dozen bytes make the
      // guessed code a match now and then, and bytes of a narrower range
      // give literals of other lengths, so guesses fail too (one in twenty);
      // blocks of 5 and 8000 symbols and several windows stop bursts at
      // block and cycle ends.
      {"already_compressed", [] { return noise_with_repeats(3 * WINDOW_SIZE + 999, 23); }, nothing,
       [](const pack::EncoderStats& s) {
         EXPECT_GT(s.matches, 100u);
         EXPECT_GT(s.literals, 50 * s.matches);
       }},
      {"already_compressed_blocks_of_5", [] { return noise_with_repeats(WINDOW_SIZE + 3, 24); },
       [](pack::EncoderSettings& e) { e.block_symbols = 5; },
       [](const pack::EncoderStats& s) { EXPECT_EQ(s.largest_block, 5u); }},
      {"already_compressed_blocks_of_8000", [] { return noise_with_repeats(3 * WINDOW_SIZE, 25); },
       [](pack::EncoderSettings& e) { e.block_symbols = 8000; },
       [](const pack::EncoderStats& s) { EXPECT_EQ(s.largest_block, 8000u); }},
      {"codes_past_lookup_tables", [] { return concat({text_bytes(200000, 15), random_bytes(3000, 16)}); },
       [](pack::EncoderSettings& e) { e.skew_codes = true; },
       [](const pack::EncoderStats& s) {
         EXPECT_GT(s.longest_char_code, 12);
         EXPECT_GT(s.longest_position_code, 8);
         EXPECT_GT(s.longest_pretree_code, 8);
       }},
  };
  return table;
}

class EncoderRoundTrip : public testing::TestWithParam<int> {};

TEST_P(EncoderRoundTrip, EveryCase) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    pack::EncoderSettings settings;
    settings.method = GetParam();
    c.configure(settings);
    c.expect(round_trip(c.input(), settings));
  }
}

TEST_P(EncoderRoundTrip, Garbled) {
  pack::EncoderSettings settings;
  settings.method = GetParam();
  Bytes input = concat({text_bytes(60000, 17), random_bytes(1000, 18)});
  round_trip(input, settings, "secret", 0x5A);
  // A one-byte entry: the decoder's look-ahead ungarbles the zero bytes it
  // supplies behind the data too.
  round_trip(Bytes{7}, settings, "pw", 0xC3);
}

TEST(Encoder, ReportsProgressUpToTheWholeInput) {
  Bytes input = text_bytes(700000, 19);
  std::vector<uint64_t> seen;
  pack::EncoderSettings settings;
  settings.progress = [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(total, input.size());
    seen.push_back(done);
  };
  pack::compress(input, settings);
  ASSERT_GE(seen.size(), 2u);
  for (size_t k = 1; k < seen.size(); k++) EXPECT_GT(seen[k], seen[k - 1]);
  EXPECT_EQ(seen.back(), input.size());
}

// The default method is the strongest; each faster one gives up a little.
TEST(Encoder, MethodsTradeSizeForSpeed) {
  Bytes input = concat({text_bytes(200000, 20), random_bytes(20000, 21), text_bytes(100000, 22)});
  size_t sizes[4] = {};
  for (int method = 1; method <= 3; method++) {
    pack::EncoderSettings settings;
    settings.method = method;
    sizes[method] = pack::compress(input, settings).size();
  }
  EXPECT_LT(sizes[1], sizes[2]);
  EXPECT_LT(sizes[2], sizes[3]);
  EXPECT_LT(sizes[3], input.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Methods, EncoderRoundTrip, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return "method" + std::to_string(info.param);
                         });

}  // namespace
