// An entry compressed as independent pieces: each piece is given the bytes
// before it as its dictionary, and the pieces' bit strings are joined at the
// bit level into the one stream the program's window decoder reads.  Round
// trips through that decoder, with piece sizes that put the joins at every
// bit position, for every method and --best; and the joiner itself against
// a bit-by-bit reference.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "pack/bit_joiner.h"
#include "pack/encoder.h"
#include "support/inprocess_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lines of words and numbers: matches of every length, near and far.
Bytes text_bytes(size_t size, uint32_t seed) {
  static const char* words[] = {"piece", "window", "dictionary", "block", "match", "length", "bits",
                                "join", "thread", "archive", "entry", "the", "a", "of", "header"};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < size) {
    text += words[rng() % (sizeof words / sizeof *words)];
    text += rng() % 9 == 0 ? "\n" : " ";
    if (rng() % 11 == 0) text += std::to_string(rng() % 100000);
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

Bytes random_bytes(size_t size, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = uint8_t(rng() % unsigned(alphabet));
  return bytes;
}

Bytes decode(const Bytes& compressed, const Bytes& original, int method) {
  InProcessEntry entry;
  entry.data = compressed;
  entry.original_size = uint32_t(original.size());
  entry.file_crc = crc32_of(original.data(), original.size());
  entry.method = method;
  InProcessResult result = decode_in_process(entry);
  EXPECT_FALSE(result.fatal) << result.output;
  EXPECT_EQ(result.crc, entry.file_crc);
  EXPECT_EQ(result.compressed_left, 0u) << "the decoder left data bytes unread";
  return result.decoded;
}

TEST(BitJoiner, JoinsAtEveryBitPosition) {
  // Bit strings of 0 to 19 bits, each with its own pattern, joined in turn;
  // the reference lays the same bits down one at a time.
  std::vector<bool> reference;
  std::vector<uint8_t> joined;
  pack::BitJoiner joiner;
  std::mt19937 rng(5);
  for (int round = 0; round < 200; round++) {
    uint64_t bit_count = rng() % 20;
    Bytes bytes((bit_count + 7) / 8 + 1, 0);
    for (uint64_t bit = 0; bit < bit_count; bit++) {
      bool one = rng() & 1;
      reference.push_back(one);
      if (one) bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    }
    // The bits behind bit_count are zero in a piece; a set one must still
    // not leak into the join.
    if (bit_count % 8 != 0) bytes[bit_count / 8] |= uint8_t(0xFF >> (bit_count % 8)) & uint8_t(rng());
    joiner.append(bytes, bit_count, joined);
  }
  joiner.finish(joined);
  ASSERT_EQ(joined.size(), (reference.size() + 7) / 8);
  for (size_t bit = 0; bit < joined.size() * 8; bit++) {
    bool expected = bit < reference.size() && reference[bit];
    ASSERT_EQ(bool(joined[bit / 8] & (0x80 >> (bit % 8))), expected) << "bit " << bit;
  }
}

struct PieceCase {
  const char* name;
  int method;
  bool best;
};

class PiecesRoundTrip : public testing::TestWithParam<PieceCase> {};

TEST_P(PiecesRoundTrip, JoinedPiecesDecodeToTheInput) {
  const PieceCase& param = GetParam();
  pack::EncoderSettings settings;
  settings.method = param.method;
  settings.best = param.best;
  // Text, a long run, and random bytes, then the text again: pieces
  // whose matches reach into the dictionary, a run across a join, and
  // stored-like pieces.
  Bytes input = text_bytes(90000, 1);
  input.insert(input.end(), 40000, 'r');
  Bytes noise = random_bytes(30000, 2);
  input.insert(input.end(), noise.begin(), noise.end());
  Bytes again(input.begin(), input.begin() + 50000);
  input.insert(input.end(), again.begin(), again.end());
  for (uint32_t piece_size : {1u, 4099u, 26624u, 65537u, 1u << 20}) {
    if (piece_size == 1 && param.best) continue;  // slow, and no different
    SCOPED_TRACE("pieces of " + std::to_string(piece_size));
    Bytes small = piece_size == 1 ? Bytes(input.begin(), input.begin() + 3000) : input;
    Bytes compressed = pack::compress_in_pieces(small, piece_size, settings);
    EXPECT_TRUE(decode(compressed, small, param.method) == small);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, PiecesRoundTrip,
                         testing::Values(PieceCase{"method1", 1, false}, PieceCase{"method2", 2, false},
                                         PieceCase{"method3", 3, false}, PieceCase{"best", 1, true}),
                         [](const testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

// A piece's matches reach into its dictionary: text cut into pieces costs
// almost nothing more than text compressed whole, and a piece that repeats
// its dictionary is a handful of bytes.
TEST(Pieces, UseTheBytesBeforeThem) {
  Bytes text = text_bytes(400000, 3);
  size_t whole = pack::compress(text).size();
  size_t pieced = pack::compress_in_pieces(text, 100000, {}).size();
  EXPECT_LT(double(pieced), double(whole) * 1.01) << whole << " whole, " << pieced << " in pieces";

  Bytes repeat = random_bytes(20000, 4);
  repeat.insert(repeat.end(), repeat.begin(), repeat.end());
  pack::BitString second = pack::compress_piece(repeat, 20000);
  EXPECT_LT(second.bytes.size(), 300u);
}

// A chunk whose matches would overfill the parser's cache ends early; the
// stream stays whole.  Random bytes 0 and 1 give every position a ladder of
// matches from 3 to about 17 bytes long.
TEST(Pieces, ChunksEndEarlyWhenTheirMatchesFillTheCache) {
  Bytes letters = random_bytes(600000, 6, 2);
  for (bool best : {false, true}) {
    pack::EncoderSettings settings;
    settings.best = best;
    pack::EncoderStats stats;
    pack::BitString bits = pack::compress_piece(letters, 0, settings, &stats);
    EXPECT_GT(stats.chunks_cut_short, 0u) << (best ? "--best" : "method 1");
    EXPECT_TRUE(decode(bits.bytes, letters, 1) == letters);
  }
}

// --best tries harder than method 1, and it shows.
TEST(Pieces, BestIsSmallerThanMethodOne) {
  Bytes text = text_bytes(300000, 7);
  pack::EncoderSettings best;
  best.best = true;
  EXPECT_LT(pack::compress(text, best).size(), pack::compress(text).size());
}

}  // namespace
