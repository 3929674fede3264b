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
//
// A large input can be compressed as independent pieces: each piece is
// given the bytes before it as a dictionary (matches may copy from there,
// since the decoder still holds them in its window) and ends with a whole
// block, so the pieces' bit strings laid end to end (BitJoiner) are one
// stream the decoder reads straight through.  Pieces can be compressed at
// the same time on several threads; a piece's output depends only on its
// bytes and its dictionary.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "decode/stream_format.h"
#include "pack/bit_joiner.h"

namespace pack {

struct EncoderSettings {
  // 1 best (default), 2 faster, 3 fastest.
  int method = 1;
  // Method 1 at its hardest: a deeper match search, more parsing rounds and
  // a finer block split, for 0.3 to 1 % less at less than half the pace.
  // The output is read like any method 1 stream.
  bool best = false;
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
  // Method 1: chunks ended before their size because their matches filled
  // the parser's cache.
  uint64_t chunks_cut_short = 0;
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

// The most dictionary a piece can use: a match reaches 26624 bytes back.
constexpr uint32_t MAX_DICTIONARY = WINDOW_SIZE;

// The archive builder cuts an entry's data into pieces of this many bytes
// (the last one shorter).  The cuts must not move with the number of
// threads, or the output would.  A cut costs a block header and a parse that
// cannot look across it: about 0.01 % of the output at this size.
constexpr uint32_t PIECE_SIZE = 1u << 20;

// Compresses buffer[dictionary_size..], which follows the dictionary
// buffer[0..dictionary_size) in the input (at most MAX_DICTIONARY bytes are
// of use; the buffer is less than 2 GiB).  The result is a whole number of
// blocks, not padded: join it to the pieces before it with a BitJoiner.
// An empty piece gives an empty bit string.  The statistics' positions count
// from the piece's first byte.
BitString compress_piece(std::span<const uint8_t> buffer, uint32_t dictionary_size,
                         const EncoderSettings& settings = {}, EncoderStats* stats = nullptr);

// The whole of `data` compressed as pieces of `piece_size` bytes, each with
// the MAX_DICTIONARY bytes before it as its dictionary, joined: what the
// archive builder writes for a large entry, done on one thread.
std::vector<uint8_t> compress_in_pieces(std::span<const uint8_t> data, uint32_t piece_size,
                                        const EncoderSettings& settings = {});

}  // namespace pack
