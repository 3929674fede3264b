/*
 * Turns a block's histogram into a plan and writes the block with it. plan_block builds the
 * character/length and position codes from the counts, or from skewed made-up frequencies. It then
 * encodes the character lengths as pre-tree items with zero-run symbols, builds the pre-tree from
 * those items, and totals the header and symbol bits. write_block needs a plan made from the same
 * tokens. It puts the 16-bit count, the pre-tree list, the character list, the position list, then
 * each token's code, position code and extra bits, and only afterwards gathers stats if asked.
 */
#include "pack/block_writer.h"

#include <algorithm>

#include "pack/huffman_lengths.h"

namespace pack {

namespace {

// Frequencies for a code: the true ones, or for `skew` made-up ones that
// halve with every rank (most used symbol first), so the code is as lopsided
// as its length limit lets it be.
template <int N>
void code_frequencies(const uint32_t* counts, bool skew, uint64_t* out) {
  // The true counts are copied first, so the non-skew path returns them unchanged.
  for (int s = 0; s < N; s++) out[s] = counts[s];
  if (!skew) return;
  int order[N];
  int used = 0;
  for (int s = 0; s < N; s++)
    if (counts[s] != 0) order[used++] = s;
  // The stable sort keeps equal counts in symbol order, so ties rank the lower symbol first.
  std::stable_sort(order, order + used, [&](int a, int b) { return counts[a] > counts[b]; });
  // Rank 0 gets 2^40, rank 1 gets 2^39, and so on; from rank 40 on, every symbol gets 1 through
  // the max with 0.
  for (int rank = 0; rank < used; rank++) out[order[rank]] = uint64_t(1) << std::max(0, 40 - rank);
}

template <int N>
void plan_code(const uint32_t* counts, bool skew, CodePlan<N>& code) {
  uint64_t frequencies[N];
  code_frequencies<N>(counts, skew, frequencies);
  code.used = 0;
  code.single = -1;
  int last = -1;
  for (int s = 0; s < N; s++)
    if (counts[s] != 0) {
      code.used++;
      last = s;
    }
  // A used count of 0 or 1 is taken from the real counts, not the skewed ones; no used symbol
  // sends symbol 0.
  if (code.used <= 1) {
    // Single-symbol form: the symbol takes no bits.
    for (int s = 0; s < N; s++) {
      code.lengths[s] = 0;
      code.codes[s] = 0;
    }
    code.single = code.used == 1 ? last : 0;
    return;
  }
  // Reached only with two or more used symbols; the lengths are capped at MAX_CODE_LENGTH and the
  // codes are assigned canonically from them.
  limited_code_lengths(frequencies, N, MAX_CODE_LENGTH, code.lengths);
  canonical_codes(code.lengths, N, code.codes);
}

// Bits of a length in a pre-tree or position list: 0..6 in 3 bits, 7 and up
// as 111, length - 7 ones and a closing zero.
int small_length_bits(int length) { return length < 7 ? 3 : length - 3; }

// n of a small code's list: up to the last non-zero length.
template <int N>
int list_count(const CodePlan<N>& code) {
  int n = 0;
  for (int s = 0; s < N; s++)
    if (code.lengths[s] != 0) n = s + 1;
  return n;
}

template <int N>
uint64_t small_list_bits(const CodePlan<N>& code, int zero_run_position) {
  // The single form costs two count fields: n = 0, then the symbol.
  if (code.single >= 0) return 2 * PT_COUNT_BITS;
  int n = list_count(code);
  uint64_t bits = PT_COUNT_BITS;
  for (int i = 0; i < n;) {
    bits += small_length_bits(code.lengths[i++]);
    // This mirrors write_small_list. With lengths 3,4,5,0,0,2 and run position 3, the third length
    // is followed by 2 run bits holding 2, i jumps to 5, and then the 2 is counted; a position of
    // -1 never matches, so no run field.
    if (i == zero_run_position) {
      bits += 2;
      for (int r = 0; r < 3 && i < n && code.lengths[i] == 0; r++) i++;
    }
  }
  return bits;
}

template <int N>
void write_small_list(BitWriter& writer, const CodePlan<N>& code, int zero_run_position) {
  if (code.single >= 0) {
    writer.put(0, PT_COUNT_BITS);
    writer.put(uint32_t(code.single), PT_COUNT_BITS);
    return;
  }
  int n = list_count(code);
  writer.put(uint32_t(n), PT_COUNT_BITS);
  for (int i = 0; i < n;) {
    int length = code.lengths[i++];
    // For example, length 9 goes as 111110, 6 bits: the 111 marker, two ones for 9 - 7, and the
    // closing zero.
    if (length < 7)
      writer.put(uint32_t(length), 3);
    else
      writer.put(((1u << (length - 4)) - 1) << 1, length - 3);  // 111, ones, 0
    if (i == zero_run_position) {
      // The decoder reads this run count after the third length whatever
      // follows; zeros counted here are part of n.
      int run = 0;
      // The run is capped at 3 by its 2-bit field; further zeros go as ordinary lengths of 0.
      while (run < 3 && i < n && code.lengths[i] == 0) {
        run++;
        i++;
      }
      writer.put(uint32_t(run), 2);
    }
  }
}

// The character/length lengths as pre-tree items.  Zero runs inside the
// list (trailing zeros are left out by n): 1 or 2 zeros as single 0
// symbols, 3..18 as symbol 1, 19 as 18 + 1, 20 and more as symbol 2.
void make_pretree_items(BlockPlan& plan) {
  const uint8_t* lengths = plan.chars.lengths;
  // n stops at the last non-zero length, so trailing zeros cost nothing.
  int n = 0;
  for (int s = 0; s < CHAR_SYMBOLS; s++)
    if (lengths[s] != 0) n = s + 1;
  plan.char_list_count = n;
  plan.item_count = 0;
  auto add = [&](int symbol, int extra_bits, int extra) {
    plan.items[plan.item_count++] = {uint8_t(symbol), uint8_t(extra_bits), uint16_t(extra)};
  };
  for (int i = 0; i < n;) {
    if (lengths[i] != 0) {
      // Symbols 0..2 are the run codes, so length L goes as symbol L + 2; length 5 becomes symbol
      // 7.
      add(lengths[i] + 2, 0, 0);
      i++;
      continue;
    }
    int run = 0;
    while (i + run < n && lengths[i + run] == 0) run++;
    // The whole run is skipped in the input and then spent item by item below.
    i += run;
    while (run > 0) {
      // A run of 25 becomes symbol 2 with extra 5. A run of 19 becomes symbol 1 with extra 15 (18
      // zeros), then one symbol 0.
      if (run >= 20) {
        add(2, C_COUNT_BITS, run - 20);  // run <= 509 < 532
        run = 0;
      } else if (run >= 3) {
        int take = std::min(run, 18);
        add(1, 4, take - 3);
        run -= take;
      } else {
        add(0, 0, 0);
        run--;
      }
    }
  }
}

}  // namespace

void Histogram::add(const Histogram& other) {
  for (int s = 0; s < CHAR_SYMBOLS; s++) chars[s] += other.chars[s];
  for (int p = 0; p < POSITION_SYMBOLS; p++) positions[p] += other.positions[p];
  // symbols is summed too, so it stays the token count of both histograms together.
  symbols += other.symbols;
}

void plan_block(const Histogram& histogram, bool skew, BlockPlan& plan) {
  plan_code<CHAR_SYMBOLS>(histogram.chars, skew, plan.chars);
  plan_code<POSITION_SYMBOLS>(histogram.positions, skew, plan.positions);

  // These 16 bits are the block's token count field.
  uint64_t bits = 16;
  if (plan.chars.single >= 0) {
    // The character code needs no pre-tree: send an empty one.
    plan.item_count = 0;
    plan.char_list_count = 0;
    // All-zero counts make plan_code choose the single form with symbol 0. The cost is two
    // pre-tree count fields plus the character list's n = 0 and its symbol.
    uint32_t none[PRETREE_SYMBOLS] = {};
    plan_code<PRETREE_SYMBOLS>(none, false, plan.pretree);
    bits += 2 * PT_COUNT_BITS + 2 * C_COUNT_BITS;
  } else {
    make_pretree_items(plan);
    uint32_t counts[PRETREE_SYMBOLS] = {};
    // The pre-tree is built from how often each item symbol occurs in this block's list.
    for (int k = 0; k < plan.item_count; k++) counts[plan.items[k].symbol]++;
    plan_code<PRETREE_SYMBOLS>(counts, skew, plan.pretree);
    // The pre-tree list and the character list's n field, then each item's pre-tree code length
    // and its extra bits.
    bits += small_list_bits(plan.pretree, PRETREE_RUN_POSITION) + C_COUNT_BITS;
    for (int k = 0; k < plan.item_count; k++)
      bits += plan.pretree.lengths[plan.items[k].symbol] + plan.items[k].extra_bits;
  }
  // The position list has no zero-run field, hence -1.
  bits += small_list_bits(plan.positions, -1);
  plan.header_bits = bits;

  uint64_t symbol_bits = 0;
  for (int s = 0; s < CHAR_SYMBOLS; s++) symbol_bits += uint64_t(histogram.chars[s]) * plan.chars.lengths[s];
  // Position costs include the extra bits: distance 5 gives symbol 3 and 2 extra bits.
  for (int p = 0; p < POSITION_SYMBOLS; p++)
    symbol_bits += uint64_t(histogram.positions[p]) * (plan.positions.lengths[p] + position_extra_bits(p));
  plan.symbol_bits = symbol_bits;
}

void write_block(BitWriter& writer, std::span<const Token> tokens, const BlockPlan& plan,
                 EncoderStats* stats, uint64_t output_position) {
  writer.put(uint32_t(tokens.size()) & 0xFFFF, 16);  // 65536 goes as 0
  write_small_list(writer, plan.pretree, PRETREE_RUN_POSITION);
  // The header is written in the same order and with the same fields that plan_block summed into
  // header_bits.
  if (plan.chars.single >= 0) {
    writer.put(0, C_COUNT_BITS);
    writer.put(uint32_t(plan.chars.single), C_COUNT_BITS);
  } else {
    writer.put(uint32_t(plan.char_list_count), C_COUNT_BITS);
    for (int k = 0; k < plan.item_count; k++) {
      const BlockPlan::PretreeItem& item = plan.items[k];
      writer.put(plan.pretree.codes[item.symbol], plan.pretree.lengths[item.symbol]);
      writer.put(item.extra, item.extra_bits);
    }
  }
  write_small_list(writer, plan.positions, -1);

  const uint8_t* c_lengths = plan.chars.lengths;
  const uint16_t* c_codes = plan.chars.codes;
  const uint8_t* p_lengths = plan.positions.lengths;
  const uint16_t* p_codes = plan.positions.codes;
  for (Token t : tokens) {
    writer.put(c_codes[t.symbol], c_lengths[t.symbol]);
    // Only matches carry a position code.
    if (t.symbol >= MATCH_SYMBOL_BASE) {
      int p = position_symbol(t.distance);
      writer.put(p_codes[p], p_lengths[p]);
      // Distance 13 (1101) gives p = 4 and puts its low 3 bits, 101. Distances 0 and 1 have no
      // extra bits.
      if (p > 1) writer.put(t.distance, p - 1);  // put() keeps the low p - 1 bits
    }
  }

  if (stats == nullptr) return;
  uint32_t count = uint32_t(tokens.size());
  stats->blocks++;
  stats->largest_block = std::max(stats->largest_block, count);
  // The first block seeds smallest_block, so the zeroed start value is never kept.
  stats->smallest_block = stats->blocks == 1 ? count : std::min(stats->smallest_block, count);
  // used == 1 tells a real lone symbol from the empty form, which has used == 0.
  if (plan.chars.single >= 0 && plan.chars.used == 1) stats->single_symbol_char_codes++;
  if (plan.positions.single >= 0 && plan.positions.used == 1) stats->single_symbol_position_codes++;
  if (plan.pretree.single >= 0 && plan.pretree.used == 1) stats->single_symbol_pretrees++;
  for (int s = 0; s < CHAR_SYMBOLS; s++)
    stats->longest_char_code = std::max<int>(stats->longest_char_code, c_lengths[s]);
  for (int p = 0; p < POSITION_SYMBOLS; p++)
    stats->longest_position_code = std::max<int>(stats->longest_position_code, p_lengths[p]);
  for (int s = 0; s < PRETREE_SYMBOLS; s++)
    stats->longest_pretree_code = std::max<int>(stats->longest_pretree_code, plan.pretree.lengths[s]);
  stats->header_bits += plan.header_bits;
  // This is the input offset of the block's first byte. It advances by 1 for each literal and by
  // the length of each match.
  uint64_t position = output_position;
  for (Token t : tokens) {
    if (t.symbol < MATCH_SYMBOL_BASE) {
      stats->literal_bits += c_lengths[t.symbol];
      stats->literals++;
      position++;
      continue;
    }
    int length = match_length(t);
    int p = position_symbol(t.distance);
    stats->length_bits += c_lengths[t.symbol];
    stats->position_bits += p_lengths[p];
    stats->extra_bits += uint64_t(position_extra_bits(p));
    stats->matches++;
    stats->longest_match = std::max(stats->longest_match, length);
    stats->largest_distance = std::max<int>(stats->largest_distance, t.distance);
    // A match that starts 2 bytes before a multiple of WINDOW_SIZE and is 5 bytes long counts as
    // crossing.
    if (position % WINDOW_SIZE + uint64_t(length) > uint64_t(WINDOW_SIZE)) stats->window_crossing_matches++;
    position += uint64_t(length);
  }
  // This counts blocks whose last token is a match.
  if (is_match(tokens.back())) stats->blocks_ending_in_match++;
}

}  // namespace pack
