#include "decode/bit_reader.h"

#include <cstring>

#include "decode/data_pass.h"

BitReader reader;
uint16_t block_remaining;

// Bytes supplied without reading the file, counted so they can be given back
// in the order they were fetched: 0xFF for a file cut inside the data, zeros
// past the data.
static uint32_t phantom_bytes;
static uint32_t zero_bytes;
// reader.next when the reader last took the archive buffer.
static const uint8_t* taken_from;

uint8_t fetch_data_byte() {
  uint8_t byte = 0;
  if (header.compressed_size > 0) {
    header.compressed_size--;
    int c = archive_getc();
    if (c == ARCHIVE_EOF) phantom_bytes++;
    byte = uint8_t(c);
  } else {
    zero_bytes++;
  }
  if (header.garbled) byte = ungarble_byte(byte);
  return byte;
}

void BitReader::take_buffer() {
  ArchiveStream& s = archive_stream;
  next = s.buffer + s.next;
  uint32_t held = s.end - s.next;
  end = header.garbled ? next : next + (held < header.compressed_size ? held : header.compressed_size);
  taken_from = next;
}

void BitReader::return_buffer() {
  uint32_t used = uint32_t(next - taken_from);
  archive_stream.next += used;
  header.compressed_size -= used;
  taken_from = next;
}

// Near the end of the buffer or of the data, and for garbled entries.
BitReader BitReader::refill_slowly(BitReader state) {
  state.return_buffer();
  while (state.count <= 56) {
    state.bits |= uint64_t(fetch_data_byte()) << (56 - state.count);
    state.count += 8;
  }
  state.take_buffer();
  return state;
}

void fill_bits(int n) {
  reader.consume(n);
  reader.ensure(16);
}

uint16_t get_bits(int n) {
  uint16_t value = n == 0 ? 0 : uint16_t(reader.peek(n));
  fill_bits(n);
  return value;
}

void init_bit_reader() {
  phantom_bytes = 0;
  zero_bytes = 0;
  reader.bits = 0;
  reader.count = 0;
  reader.take_buffer();
  reader.refill();
}

void start_decoding() {
  block_remaining = 0;
  init_bit_reader();
}

void finish_bit_reader() {
  // The last symbol may have left fewer than the 16 look-ahead bits that
  // the count below starts from (a long code with its extra bits takes up
  // to 47 at once): top them up first.
  reader.ensure(16);
  reader.return_buffer();
  // The byte-at-a-time reader holds 16 look-ahead bits plus fewer than 8
  // pending ones; every further whole byte was read ahead.
  uint32_t extra = uint32_t(reader.count - 16) >> 3;
  uint32_t n = extra < zero_bytes ? extra : zero_bytes;
  extra -= n;
  n = extra < phantom_bytes ? extra : phantom_bytes;
  header.compressed_size += n;
  extra -= n;
  if (extra > 0) {
    header.compressed_size += extra;
    if (archive_stream.next >= extra)
      archive_stream.next -= extra;
    else
      archive_seek(archive_tell() - extra);
  }
}
