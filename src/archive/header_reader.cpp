// Reading and verifying one header from archive_stream.
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/crc32.h"
#include "driver/driver.h"

ArchiveHeader header;
uint8_t header_buffer[MAX_HEADER_SIZE];

static const char MSG_CANT_READ[] = "Can't read file!  Damaged file?";

uint8_t read_archive_byte() {
  int c = archive_getc();
  if (c == ARCHIVE_EOF) report_fatal(MSG_CANT_READ);
  return uint8_t(c);
}

uint16_t read_archive_word() {
  uint16_t low = read_archive_byte();
  return uint16_t(low | (read_archive_byte() << 8));
}

uint32_t read_archive_dword() {
  uint32_t low = read_archive_word();
  return low | (uint32_t(read_archive_word()) << 16);
}

uint32_t read_archive_block(uint8_t* buffer, uint16_t n) {
  uint32_t got = archive_read(buffer, n);
  crc32_update_block(buffer, got);
  return got;
}

void skip_entry_data() { archive_skip_data(); }

// Copies the NUL-terminated text that starts at header_buffer[from] into a
// buffer of `capacity` bytes, NUL-padded, the last byte always NUL.  Bytes
// past header_size are never read: a text without its NUL ends there.
// Returns the text's length inside header_buffer.
static uint32_t copy_header_text(char* destination, uint32_t capacity, uint32_t from) {
  memset(destination, 0, capacity);
  uint32_t length = 0;
  while (from + length < header.header_size && header_buffer[from + length] != 0) {
    if (length < capacity - 1) destination[length] = char(header_buffer[from + length]);
    length++;
  }
  return length;
}

// Masks every byte up to the NUL that ended the text before masking; a byte
// 0x80 becomes a NUL and ends the text from then on.
static void strip_high_bits(char* text) {
  for (; *text != '\0'; text++) *text = char(*text & 0x7F);
}

static void slashes_to_backslashes(char* text) {
  for (; *text != '\0'; text++)
    if (*text == '/') *text = '\\';
}

static uint32_t decode_position;

static uint16_t header_word() {
  uint32_t p = decode_position;
  decode_position += 2;
  return uint16_t(header_buffer[p] | (header_buffer[p + 1] << 8));
}

static uint32_t header_dword() {
  uint32_t low = header_word();
  return low | (uint32_t(header_word()) << 16);
}

int read_header() {
  if (read_archive_word() != HEADER_ID) report_fatal("Bad archive header");
  header.header_size = read_archive_word();
  if (header.header_size == 0) return 0;
  if (header.header_size > MAX_HEADER_SIZE) report_fatal("Bad archive header");

  crc_register = 0xFFFFFFFF;
  // A short read leaves the rest of the buffer stale; the CRC read right
  // after meets the end of the file and stops the run.
  read_archive_block(header_buffer, header.header_size);
  if (read_archive_dword() != ~crc_register) report_fatal("Header data error");

  // The fixed part is decoded from the same 28 positions whatever
  // first_header_size says; a shorter basic header reads as zeros there.
  if (header.header_size < 28) memset(header_buffer + header.header_size, 0, 28 - header.header_size);
  const uint8_t* b = header_buffer;
  header.first_header_size = b[0];
  header.archiver_version = b[1];
  header.min_version = b[2];
  header.host_os = b[3];
  header.header_flags = b[4];
  header.method = b[5];
  header.file_type = b[6];
  header.password_modifier = b[7];
  decode_position = 8;
  header.time_stamp = header_dword();
  header.compressed_size = header_dword();
  header.original_size = header_dword();
  header.file_crc = header_dword();
  header.entry_position = int16_t(header_word());
  header.file_mode = header_word();

  // Name and comment lie inside the basic header; a first_header_size past
  // its end gives empty texts.
  uint32_t name_length = copy_header_text(header.stored_name, NAME_CAPACITY, header.first_header_size);
  if (header.host_os != HOST_MSDOS) strip_high_bits(header.stored_name);
  if (header.header_flags & FLAG_SLASH_PATHS) slashes_to_backslashes(header.stored_name);
  // An entry_position outside the name buffer gives an empty bare name.
  int position = header.entry_position;
  if (position < 0 || position >= int(NAME_CAPACITY)) position = NAME_CAPACITY - 1;
  header.bare_name = header.stored_name + position;
  header.garbled = (header.header_flags & FLAG_GARBLED) != 0;

  copy_header_text(header.comment, COMMENT_CAPACITY, header.first_header_size + name_length + 1);
  if (header.host_os != HOST_MSDOS) strip_high_bits(header.comment);

  // Extended headers are passed over unread; the sum wraps at 16 bits.
  for (uint16_t n = read_archive_word(); n != 0; n = read_archive_word())
    archive_skip(uint16_t(n + 4));
  archive_start_data(header.compressed_size);
  return 1;
}
