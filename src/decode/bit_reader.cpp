#include "decode/bit_reader.h"

#include "archive/archive.h"
#include "decode/data_pass.h"

BitReader slow_refill_reader;

// Zero bytes supplied past the entry's data, counted so they can be given
// back first: they were the last ones fetched.
static uint32_t zero_bytes;

// One byte of the bit string: the next data byte, or a zero byte once the
// data is used up; ungarbled for a garbled entry, zeros included.
static uint8_t fetch_data_byte() {
  uint8_t byte = 0;
  if (archive_stream.data_left > 0)
    byte = uint8_t(archive_data_getc());  // 0xFF past the end of the file
  else
    zero_bytes++;
  if (header.garbled) byte = ungarble_byte(byte);
  return byte;
}

void BitReader::borrow_buffer() {
  ArchiveLoan loan = archive_borrow_data();
  next = loan.next;
  end = header.garbled ? next : loan.end;
}

void BitReader::return_buffer() { archive_return_data(next); }

// Near the end of the buffer or of the data, and for garbled entries: whole
// bytes, one at a time, while another fits.
void BitReader::refill_slowly() {
  normalize();  // the junk consume_modulo may leave
  return_buffer();
  while (count + 8 <= MAX_VALID_BITS) {
    bits |= uint64_t(fetch_data_byte()) << (BIT_BUFFER_BITS - 8 - count);
    count += 8;
  }
  VAVEVA_ASSERT(count >= REFILL_BITS && count <= MAX_VALID_BITS);
  borrow_buffer();
}

void fill_bits(BitReader& reader, int n) {
  reader.consume(n);
  reader.ensure(LOOKAHEAD_BITS);
}

uint16_t get_bits(BitReader& reader, int n) {
  uint16_t value = n == 0 ? 0 : uint16_t(reader.peek(n));
  fill_bits(reader, n);
  return value;
}

BitReader start_bit_reader() {
  zero_bytes = 0;
  BitReader reader = {};
  reader.borrow_buffer();
  reader.refill();
  return reader;
}

void finish_bit_reader(BitReader& reader) {
  // The last symbol may have left fewer than the look-ahead bits that the
  // count below starts from (a long code with its extra bits takes up to
  // SYMBOL_MAX_BITS at once): top them up first.
  reader.ensure(LOOKAHEAD_BITS);
  reader.return_buffer();
  // The byte-at-a-time reader holds 16 look-ahead bits plus fewer than 8
  // pending ones; every further whole byte was read ahead.  The last bytes
  // fetched go back first: zeros past the data, then data bytes.
  uint32_t extra = (reader.count - LOOKAHEAD_BITS) >> 3;
  uint32_t zeros = extra < zero_bytes ? extra : zero_bytes;
  archive_put_back_data(extra - zeros);
}
