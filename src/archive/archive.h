// Archive reading: the current header, the header reader, skipping an
// entry, and the search for the archive inside the program's own file.
//
// Layout of one header (little-endian; archive_format.h has the details):
//   0x60 0xEA, header_size (16), basic header (header_size bytes),
//   CRC-32 of the basic header (32), extended headers (each: size n (16),
//   n bytes, CRC (32)), ended by a size of 0.
// A header_size of 0 is the end-of-archive header (4 bytes in all).
#pragma once
#include <cstdint>

#include "archive/archive_format.h"

// The current header: one record, overwritten by every read_header; between
// the main header and the first entry header it describes the archive.
struct ArchiveHeader {
  uint16_t header_size;
  uint8_t first_header_size;
  uint8_t archiver_version;
  uint8_t min_version;
  uint8_t host_os;
  uint8_t header_flags;
  uint16_t method;
  uint16_t file_type;
  uint8_t password_modifier;
  uint32_t time_stamp;
  // As stored; the archive stream counts the data bytes left.
  uint32_t compressed_size;
  uint32_t original_size;
  uint32_t file_crc;
  int16_t entry_position;
  uint16_t file_mode;
  char stored_name[NAME_CAPACITY];
  char comment[COMMENT_CAPACITY];
  const char* bare_name;  // inside stored_name
  bool garbled;
  // The permission bits of an EXTENDED_UNIX_MODE header whose CRC checks
  // out (0777 bits), or -1 when the entry carries none.
  int unix_mode;
};

extern ArchiveHeader header;

// The message of an archive that ends too soon, in a header or in an
// entry's data.
inline constexpr const char* MSG_CANT_READ = "Can't read file!  Damaged file?";

// Reads the next header into `header`: true for a header, false for the
// end-of-archive header.  Faults end the run ("Bad archive header",
// "Header data error", "Can't read file!  Damaged file?").
bool read_header();
// Moves the archive past the current entry's data not yet read.
void skip_entry_data();
// Prints "Skipped NAME" and moves past the entry's data.
void skip_entry();
// A garbled entry when no password was given: prints "File is encrypted, ",
// skips it and returns true.
bool skip_if_encrypted(bool have_password);

// Positions the archive stream on the main header's first byte, or leaves it
// where the search stopped when the window holds no valid header.
void find_archive_start();

// Back to the start values, as a new process has them (tests and fuzz
// targets run many runs in one process).
void reset_archive_state();
