// The compressed data as one bit string, most significant bit of each byte
// first.  bit_buffer always shows the next 16 unused bits (the earliest in
// bit 15); the decoders index their tables with its top bits and then say
// with fill_bits how many they used.
//
// The reader never reads past the entry's data: compressed_size counts the
// bytes left, and once it is 0 the reader supplies zero bytes (ungarbled too,
// for a garbled entry).  A well-formed entry therefore ends with exactly two
// zero bytes fetched beyond its data and the archive on the next header.
#pragma once
#include <cstdint>

extern uint16_t bit_buffer;
extern uint8_t pending_bits;  // unused bits of the last byte, left-aligned
extern uint8_t bit_count;     // how many of them (0..8)
extern uint16_t block_remaining;

void start_decoding();
void init_bit_reader();
// Drops the top n (0..16) bits of bit_buffer and shifts in the next n.
void fill_bits(int n);
// The top n (0..16) bits as a number; then fill_bits(n).
uint16_t get_bits(int n);
uint8_t fetch_data_byte();
