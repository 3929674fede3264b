// Writes one block of the compressed stream: its header (symbol count and
// the three code-length lists) and its symbols, in the format that
// decode/stream_format.h describes.
//
// A code with one used symbol must take the n = 0 form: a lone code of
// length 1 is not complete and the decoder rejects it.  A code with no used
// symbol (no matches in the block; a pre-tree the character code does not
// need) takes the same form with symbol 0.
#pragma once
#include <bit>
#include <cstdint>
#include <span>

#include "decode/stream_format.h"
#include "pack/bit_writer.h"
#include "pack/encoder.h"

namespace pack {

// A character/length symbol, and for a match (symbol >= 256) the distance
// value d (the copy comes from d + 1 bytes back).
struct Token {
  uint16_t symbol;
  uint16_t distance;
};

constexpr uint32_t MAX_BLOCK_SYMBOLS = 65536;

inline Token literal_token(uint8_t byte) { return Token{byte, 0}; }
inline Token match_token(int length, int distance) {
  return Token{uint16_t(length + LENGTH_OFFSET), uint16_t(distance)};
}
inline bool is_match(Token t) { return t.symbol >= MATCH_SYMBOL_BASE; }
inline int match_length(Token t) { return t.symbol - LENGTH_OFFSET; }

// Position symbol of d: 0 for d = 0, else the bit width of d; the symbol's
// p - 1 extra bits are d without its top bit.
inline int position_symbol(uint32_t distance) { return int(std::bit_width(distance)); }
inline int position_extra_bits(int symbol) { return symbol == 0 ? 0 : symbol - 1; }

struct Histogram {
  uint32_t chars[CHAR_SYMBOLS] = {};
  uint32_t positions[POSITION_SYMBOLS] = {};
  uint32_t symbols = 0;

  void add(Token t) {
    chars[t.symbol]++;
    if (is_match(t)) positions[position_symbol(t.distance)]++;
    symbols++;
  }
  void remove(Token t) {
    chars[t.symbol]--;
    if (is_match(t)) positions[position_symbol(t.distance)]--;
    symbols--;
  }
  void add(const Histogram& other);
};

// One code of a block: lengths and canonical codes; `single` is the symbol
// of a code sent in the single-symbol form (-1 otherwise).
template <int N>
struct CodePlan {
  uint8_t lengths[N];
  uint16_t codes[N];
  int used = 0;
  int single = -1;
};

// Everything needed to write one block, and what it costs.
struct BlockPlan {
  CodePlan<CHAR_SYMBOLS> chars;
  CodePlan<POSITION_SYMBOLS> positions;
  CodePlan<PRETREE_SYMBOLS> pretree;
  // The character/length lengths as pre-tree items: symbol, and for the
  // zero runs 1 and 2 the run count's extra bits.
  struct PretreeItem {
    uint8_t symbol;
    uint8_t extra_bits;
    uint16_t extra;
  };
  PretreeItem items[CHAR_SYMBOLS];
  int item_count = 0;
  int char_list_count = 0;  // n of the character/length list
  uint64_t header_bits = 0;
  uint64_t symbol_bits = 0;
};

// Chooses the block's codes from its histogram.  `skew` builds the codes
// from steeply falling made-up frequencies (see EncoderSettings).
void plan_block(const Histogram& histogram, bool skew, BlockPlan& plan);

// Writes a block of 1..65536 tokens with the codes of `plan` (made from the
// same tokens) and adds what it wrote to `stats` (may be null).
void write_block(BitWriter& writer, std::span<const Token> tokens, const BlockPlan& plan,
                 EncoderStats* stats, uint64_t output_position);

}  // namespace pack
