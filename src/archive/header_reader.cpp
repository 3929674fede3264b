// Reading and verifying one header from the archive stream.
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_search.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"

ArchiveHeader header;

namespace {

// The basic header is read into this buffer before it is decoded.
uint8_t header_buffer[MAX_HEADER_SIZE];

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

uint32_t field(const uint8_t* basic, int offset, int size) {
  uint32_t value = 0;
  for (int k = size - 1; k >= 0; k--) value = value << 8 | basic[offset + k];
  return value;
}

// Copies the NUL-terminated text that starts at header_buffer[from] into a
// buffer of `capacity` bytes, NUL-padded, the last byte always NUL.  Bytes
// past header_size are never read: a text without its NUL ends there.
// Returns the text's length inside header_buffer.
uint32_t copy_header_text(char* destination, uint32_t capacity, uint32_t from) {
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
void strip_high_bits(char* text) {
  for (; *text != '\0'; text++) *text = char(*text & 0x7F);
}

void slashes_to_backslashes(char* text) {
  for (; *text != '\0'; text++)
    if (*text == '/') *text = '\\';
}

// The extended-header list: an EXTENDED_UNIX_MODE header whose CRC checks
// out gives the entry's permission bits; every other one is passed over
// unread (the sum wraps at 16 bits, as the size word's reader's does).
void read_extended_headers() {
  header.unix_mode = -1;
  for (uint16_t n = read_archive_word(); n != 0; n = read_archive_word()) {
    if (n != EXTENDED_UNIX_MODE_SIZE) {
      archive_skip(uint16_t(n + 4));
      continue;
    }
    uint8_t bytes[EXTENDED_UNIX_MODE_SIZE];
    for (uint8_t& b : bytes) b = read_archive_byte();
    bool intact = read_archive_dword() == ~crc32_update(CRC32_START, bytes, n);
    if (intact && field(bytes, 0, EXTENDED_TAG_SIZE) == EXTENDED_UNIX_MODE)
      header.unix_mode = int(field(bytes, EXTENDED_TAG_SIZE, 2) & UNIX_PERMISSION_BITS);
  }
}

}  // namespace

void skip_entry_data() { archive_skip_data(); }

void skip_entry() {
  console_print("Skipped %s\n", header.stored_name);
  skip_entry_data();
}

bool skip_if_encrypted(bool have_password) {
  if (!header.garbled || have_password) return false;
  console_print("File is encrypted, ");
  skip_entry();
  return true;
}

bool read_header() {
  if (read_archive_word() != HEADER_ID) report_fatal("Bad archive header");
  header.header_size = read_archive_word();
  if (header.header_size == 0) return false;
  if (header.header_size > MAX_HEADER_SIZE) report_fatal("Bad archive header");

  // A short read leaves the rest of the buffer stale; the CRC read right
  // after meets the end of the file and stops the run.
  uint32_t got = archive_read(header_buffer, header.header_size);
  uint32_t crc_register = crc32_update(CRC32_START, header_buffer, got);
  if (read_archive_dword() != ~crc_register) report_fatal("Header data error");

  // The fixed part is decoded from the same positions whatever
  // first_header_size says; a shorter basic header reads as zeros there.
  if (header.header_size < NUMERIC_FIELDS_SIZE)
    memset(header_buffer + header.header_size, 0, NUMERIC_FIELDS_SIZE - header.header_size);
  const uint8_t* b = header_buffer;
  header.first_header_size = b[OFFSET_FIRST_HEADER_SIZE];
  header.archiver_version = b[OFFSET_ARCHIVER_VERSION];
  header.min_version = b[OFFSET_MIN_VERSION];
  header.host_os = b[OFFSET_HOST_OS];
  header.header_flags = b[OFFSET_HEADER_FLAGS];
  header.method = b[OFFSET_METHOD];
  header.file_type = b[OFFSET_FILE_TYPE];
  header.password_modifier = b[OFFSET_PASSWORD_MODIFIER];
  header.time_stamp = field(b, OFFSET_TIME_STAMP, 4);
  header.compressed_size = field(b, OFFSET_COMPRESSED_SIZE, 4);
  header.original_size = field(b, OFFSET_ORIGINAL_SIZE, 4);
  header.file_crc = field(b, OFFSET_FILE_CRC, 4);
  header.entry_position = int16_t(field(b, OFFSET_ENTRY_POSITION, 2));
  header.file_mode = uint16_t(field(b, OFFSET_FILE_MODE, 2));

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

  read_extended_headers();
  archive_start_data(header.compressed_size);
  return true;
}

namespace {

// The program's file as the search's source: a read past its end stops the
// run, as every read of the archive does.
struct StreamSource {
  void seek(uint64_t offset) { archive_seek(offset); }
  bool read(uint8_t* destination, size_t count) { return archive_read(destination, uint32_t(count)) == count; }
};

}  // namespace

void find_archive_start() {
  StreamSource source;
  uint32_t found_at;
  if (search_archive_start(source, header_buffer, &found_at) == SearchOutcome::kFileEnded) report_fatal(MSG_CANT_READ);
}

void reset_archive_state() {
  header = ArchiveHeader{};
  header.bare_name = header.stored_name;
  header.unix_mode = -1;
  memset(header_buffer, 0, sizeof header_buffer);
  reset_archive_stream();
}
