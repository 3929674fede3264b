#include "decode/bit_reader.h"

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "decode/data_pass.h"

uint16_t bit_buffer;
uint8_t pending_bits;
uint8_t bit_count;
uint16_t block_remaining;

uint8_t fetch_data_byte() {
  uint8_t byte = 0;
  if (header.compressed_size > 0) {
    header.compressed_size--;
    // A file cut inside the data reads as 0xFF bytes; the CRC or the table
    // checks then reject the entry.
    byte = uint8_t(archive_getc());
  }
  if (header.garbled) byte = ungarble_byte(byte);
  return byte;
}

void fill_bits(int n) {
  uint32_t buffer = bit_buffer;
  if (n <= bit_count) {
    bit_buffer = uint16_t((buffer << n) | (uint32_t(pending_bits) >> (8 - n)));
    pending_bits = uint8_t(pending_bits << n);
    bit_count = uint8_t(bit_count - n);
    return;
  }
  buffer = (buffer << bit_count) | (uint32_t(pending_bits) >> (8 - bit_count));
  int m = n - bit_count;
  for (;;) {
    uint32_t b = fetch_data_byte();
    if (m > 8) {
      buffer = (buffer << 8) | b;
      m -= 8;
      continue;
    }
    bit_buffer = uint16_t((buffer << m) | (b >> (8 - m)));
    pending_bits = uint8_t(b << m);
    bit_count = uint8_t(8 - m);
    return;
  }
}

uint16_t get_bits(int n) {
  uint16_t value = uint16_t(uint32_t(bit_buffer) >> (16 - n));
  fill_bits(n);
  return value;
}

void init_bit_reader() {
  bit_buffer = 0;
  pending_bits = 0;
  bit_count = 0;
  fill_bits(16);
}

void start_decoding() {
  block_remaining = 0;
  init_bit_reader();
}
