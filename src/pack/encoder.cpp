#include "pack/encoder.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "pack/bit_writer.h"
#include "pack/block_splitter.h"
#include "pack/block_writer.h"
#include "pack/lazy_parser.h"
#include "pack/optimal_parser.h"

namespace pack {

namespace {

// Input is parsed in chunks of this many bytes; a chunk's matches and
// prices are held at once, and a block never spans two chunks (unless the
// block size is fixed).
constexpr uint32_t CHUNK_SIZE = OptimalParser::MAX_CHUNK;

// Method 1: a deeper search or a longer nice length buys little; a second
// parse round about 0.3 % for a third more time.
constexpr OptimalParams METHOD1_PARAMS{24, 96, 1};
// --best: a deeper search that takes matches up to the longest before it
// stops, three rounds of re-pricing after the first parse, and blocks cut
// from finer segments with their boundaries moved to the cheapest place.
// 0.3 % (text) to 0.9 % (executables) smaller than method 1, at less than
// half its speed; a deeper search still buys almost nothing.  With the same
// window it would match what the best deflate encoders reach; the format's
// window of 26624 bytes (not 32768) costs text about 4 % against them.
constexpr OptimalParams BEST_PARAMS{96, 256, 4, SplitEffort::best};

class BlockSink {
 public:
  BlockSink(std::vector<uint8_t>& out, bool skew, EncoderStats* stats)
      : writer_(out), skew_(skew), stats_(stats), plan_(std::make_unique<BlockPlan>()) {}

  void write(std::span<const Token> tokens) {
    Histogram histogram;
    uint64_t length = 0;
    for (Token t : tokens) {
      histogram.add(t);
      length += is_match(t) ? uint64_t(match_length(t)) : 1;
    }
    plan_block(histogram, skew_, *plan_);
    write_block(writer_, tokens, *plan_, stats_, position_);
    position_ += length;
  }
  uint64_t bit_count() const { return writer_.bit_count(); }
  void finish() { writer_.finish(); }

 private:
  BitWriter writer_;
  bool skew_;
  EncoderStats* stats_;
  std::unique_ptr<BlockPlan> plan_;
  uint64_t position_ = 0;  // input offset of the next block
};

}  // namespace

BitString compress_piece(std::span<const uint8_t> buffer, uint32_t dictionary_size,
                         const EncoderSettings& settings, EncoderStats* stats) {
  if (buffer.size() > 0x7FFFFFFFu) throw std::length_error("compress: input of 2 GiB or more");
  if (dictionary_size > buffer.size()) throw std::invalid_argument("compress: dictionary past the buffer");
  // Only the last MAX_DICTIONARY bytes before the piece can be reached.
  const uint32_t skipped = dictionary_size > MAX_DICTIONARY ? dictionary_size - MAX_DICTIONARY : 0;
  const std::span<const uint8_t> data = buffer.subspan(skipped);
  const uint32_t size = uint32_t(data.size());
  const uint32_t first = dictionary_size - skipped;
  const int method = std::clamp(settings.method, 1, 3);
  const uint32_t fixed_block = std::min(settings.block_symbols, MAX_BLOCK_SYMBOLS);
  const uint32_t max_block = fixed_block != 0 ? fixed_block : MAX_BLOCK_SYMBOLS;
  if (stats != nullptr) *stats = EncoderStats{};

  BitString result;
  result.bytes.reserve((size - first) / 3 + 64);
  if (size == first) return result;  // the decoder reads no symbol at all

  std::optional<OptimalParser> optimal;
  std::optional<LazyParser> lazy;
  if (!settings.literals_only) {
    if (method == 1) {
      optimal.emplace(data.data(), size, settings.best ? BEST_PARAMS : METHOD1_PARAMS);
      optimal->prime(first);
    } else {
      lazy.emplace(data.data(), size, lazy_params_for_method(method));
    }
  }

  // Where blocks end: by cost (the usual), every fixed_block symbols, or
  // wherever a code would get a second symbol.
  enum class Layout { by_cost, fixed, single_symbol };
  const Layout layout = settings.single_symbol_blocks ? Layout::single_symbol
                        : fixed_block != 0            ? Layout::fixed
                                                      : Layout::by_cost;
  const SplitEffort effort = settings.best ? SplitEffort::best : SplitEffort::usual;
  BlockSink sink(result.bytes, settings.skew_codes, stats);
  // Tokens not yet written: the last block of each chunk waits for the next
  // chunk, so that a block boundary falls where it pays and not at a chunk
  // boundary.
  std::vector<Token> tokens;
  std::vector<uint32_t> ends;
  for (uint32_t begin = first; begin < size;) {
    uint32_t end = begin + std::min(CHUNK_SIZE, size - begin);
    if (settings.literals_only) {
      for (uint32_t p = begin; p < end; p++) tokens.push_back(literal_token(data[p]));
    } else if (optimal) {
      uint32_t parsed = optimal->parse(begin, end, tokens);
      if (parsed != end && stats != nullptr) stats->chunks_cut_short++;
      end = parsed;
    } else {
      lazy->parse(begin, end, tokens);
    }
    const bool last_chunk = end == size;

    ends.clear();
    if (layout == Layout::fixed) {
      for (uint32_t e = fixed_block; e <= tokens.size(); e += fixed_block) ends.push_back(e);
      if (ends.empty() || ends.back() != tokens.size()) ends.push_back(uint32_t(tokens.size()));
    } else if (layout == Layout::single_symbol) {
      split_single_symbol(tokens, max_block, ends);
    } else {
      split_blocks(tokens, max_block, ends, effort);
    }
    if (!last_chunk) ends.pop_back();  // the open block
    uint32_t start = 0;
    for (uint32_t e : ends) {
      sink.write(std::span<const Token>(tokens.data() + start, e - start));
      start = e;
    }
    tokens.erase(tokens.begin(), tokens.begin() + long(start));
    begin = end;
    if (settings.progress) settings.progress(begin - first, size - first);
  }
  result.bit_count = sink.bit_count();
  sink.finish();
  return result;
}

std::vector<uint8_t> compress(std::span<const uint8_t> data, const EncoderSettings& settings,
                              EncoderStats* stats) {
  return compress_piece(data, 0, settings, stats).bytes;
}

std::vector<uint8_t> compress_in_pieces(std::span<const uint8_t> data, uint32_t piece_size,
                                        const EncoderSettings& settings) {
  if (data.size() > 0x7FFFFFFFu) throw std::length_error("compress: input of 2 GiB or more");
  if (piece_size == 0) throw std::invalid_argument("compress: pieces of no bytes");
  std::vector<uint8_t> out;
  BitJoiner joiner;
  for (size_t begin = 0; begin < data.size(); begin += piece_size) {
    size_t dictionary = std::min<size_t>(begin, MAX_DICTIONARY);
    size_t end = std::min(data.size(), begin + piece_size);
    BitString bits = compress_piece(data.subspan(begin - dictionary, end - (begin - dictionary)),
                                    uint32_t(dictionary), settings);
    joiner.append(bits, out);
  }
  joiner.finish(out);
  return out;
}

}  // namespace pack
