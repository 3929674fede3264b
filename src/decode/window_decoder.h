// The sliding-window decoder of methods 1 to 3.
//
// The stream is a series of blocks: a 16-bit symbol count (0 means 65536),
// the pre-tree, character/length and position code lengths, then the
// symbols.  Symbols 0..255 are literals, 256..509 matches of length 3..256;
// each match symbol is followed by a position code giving d, and the match
// copies from d + 1 bytes back.  There is no end marker: decoding stops when
// original_size bytes have been produced.
#pragma once
#include <cstdint>

// Decodes the whole current entry (original_size bytes, or for damaged data
// the whole last match past them) into data_sink, one full window at a
// time; the symbol and position decoding run inline in its loop.
void decode_window();

// Zeroes the window, the code tables and the reader, as at the start of a
// process.  The program never needs it (every entry builds its tables before
// use); tests and fuzz targets do, to start each case from the same state.
void reset_decoder_state();
