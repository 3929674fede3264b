// The compressor of methods 1 to 3: turns an entry's bytes into the block
// stream that the program's window decoder reads.
//
// All three methods write the same format; they differ in how hard they look
// for matches.  Method 1 (the default) finds the matches of every length with
// binary trees and picks among them the cheapest path, priced with the code
// lengths each block will have; methods 2 and 3 use hash chains with lazy and
// greedy matching, faster and larger.  Blocks are cut where the statistics of
// the data change, each with its own code lengths.
//
// The output carries no end marker and no header: the archive entry gives
// original_size, which tells the decoder where to stop.  Garbling, when an
// entry has a password, is applied afterwards to the compressed bytes
// (garble() of archive_writer.h).
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pack {

struct EncoderSettings {
  // 1 best (default), 2 faster, 3 fastest.
  int method = 1;
  // Symbols per block, 1 to 65536: every block but the last has exactly this
  // many (with single_symbol_blocks, at most this many).  0 lets the encoder
  // place block boundaries by cost.
  uint32_t block_symbols = 0;
  // Write every byte as a literal (no matches).
  bool literals_only = false;
  // End a block wherever the next symbol would give the block a second
  // character/length symbol or a second position symbol, so that every
  // block's codes take the single-symbol form.  Meant for tests; large.
  bool single_symbol_blocks = false;
  // Build the codes from frequencies that fall off steeply with rank instead
  // of the true ones: the codes grow to their 16-bit limit, far past the
  // decoder's 12- and 8-bit lookup tables.  Meant for tests; larger output.
  bool skew_codes = false;
  // Called now and then with the bytes of the input handled so far and the
  // input's size.
  std::function<void(uint64_t done, uint64_t total)> progress;
};

// What the encoder wrote, for tests and for the curious.
struct EncoderStats {
  uint64_t blocks = 0;
  uint64_t literals = 0;
  uint64_t matches = 0;
  uint32_t largest_block = 0;  // symbols
  uint32_t smallest_block = 0;
  // Codes written in the single-symbol (n = 0) form, per code.  A code with
  // no symbol at all (the position code of a block without matches, the
  // pre-tree of a block whose character code is single) is not counted.
  uint64_t single_symbol_char_codes = 0;
  uint64_t single_symbol_position_codes = 0;
  uint64_t single_symbol_pretrees = 0;
  // Longest code length used in any block.
  int longest_char_code = 0;
  int longest_position_code = 0;
  int longest_pretree_code = 0;
  int longest_match = 0;
  int largest_distance = -1;  // the distance value d, -1 with no match
  // Matches whose copy runs over a multiple of the 26624-byte window, that
  // is over the decoder's window end.
  uint64_t window_crossing_matches = 0;
  // Blocks that end with a match symbol.
  uint64_t blocks_ending_in_match = 0;
  // Where the output bits went.
  uint64_t header_bits = 0;
  uint64_t literal_bits = 0;
  uint64_t length_bits = 0;    // the match symbols
  uint64_t position_bits = 0;  // the position codes
  uint64_t extra_bits = 0;     // the positions' extra bits
};

// Compresses `data` (less than 2 GiB: the decoder counts its output in a
// signed 32-bit number; more throws std::length_error).  Settings out of
// range (method not 1..3, block_symbols over 65536) are clamped into it.
std::vector<uint8_t> compress(std::span<const uint8_t> data, const EncoderSettings& settings = {},
                              EncoderStats* stats = nullptr);

}  // namespace pack
