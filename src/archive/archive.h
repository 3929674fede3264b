// Archive reading: the current header, the header reader and the search for
// the archive inside the program's own file.
//
// Layout of one header (little-endian):
//   0x60 0xEA, header_size (16), basic header (header_size bytes),
//   CRC-32 of the basic header (32), extended headers (each: size n (16),
//   n bytes, CRC (32)), ended by a size of 0.
// A header_size of 0 is the end-of-archive header (4 bytes in all).
#pragma once
#include <cstdint>

#include "archive/archive_format.h"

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
};

extern ArchiveHeader header;
extern uint8_t header_buffer[MAX_HEADER_SIZE];

// Reads the next header into `header`: 1 for a header, 0 for the
// end-of-archive header.  Faults end the run ("Bad archive header",
// "Header data error", "Can't read file!  Damaged file?").
int read_header();
// Moves the archive past the current entry's data not yet read.
void skip_entry_data();

uint8_t read_archive_byte();
uint16_t read_archive_word();
uint32_t read_archive_dword();
// Reads up to n bytes and folds exactly those into crc_register.
uint32_t read_archive_block(uint8_t* buffer, uint16_t n);

// The own path (a native path as the program was started) and the banner's
// name: the text after its last '/' or '\'.
extern char own_path[PATH_CAPACITY];
extern const char* program_base_name;
void own_program_path(char* destination, const char* first_argument);
void set_program_base_name();

// Positions archive_stream on the main header's first byte, or leaves it
// where the search stopped when the window holds no valid header.
void find_archive_start();
