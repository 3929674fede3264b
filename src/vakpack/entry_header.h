// Turns one input into its archive entry: reads the file, converts a text
// entry's line ends, compresses, garbles, and fills in the header.
//
// Every entry is written with host 0 (MS-DOS): the program then keeps names
// byte for byte (it masks the names of any other host to 7 bits), applies the
// read-only attribute, and writes text entries without masking their bytes.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "pack/archive_writer.h"
#include "vakpack/inputs.h"

struct PackSettings {
  int method = 1;          // 0 stored, 1 to 3 compressed
  std::string password;    // empty: not garbled
  // Bytes of the current file handled so far, and its size.
  std::function<void(uint64_t done, uint64_t total)> progress;
};

struct PackedEntry {
  ByteVector header;  // the whole header, signature to the extended-header end
  ByteVector data;    // the entry's data as stored
  uint8_t method = 0;
  uint16_t file_type = TYPE_BINARY;
  uint32_t original_size = 0;
  bool text_refused = false;  // asked for as text, stored as binary
};

PackedEntry pack_entry(const InputEntry& input, const PackSettings& settings);

// The main header: the archive named `name`, made at `made`, with `comment`.
ByteVector main_header(const std::string& name, const std::string& comment, time_t made);

// A time as a DOS date-time in local time, seconds halved; times before 1980
// or after 2107 become the nearest date-time the format holds.
uint32_t dos_date_time_of(time_t t);

// CR LF pairs become LF; every other byte, a lone CR included, is kept.  A
// text entry comes out with each LF written as CR LF, so a file whose lines
// all end in CR LF comes back byte for byte.
ByteVector text_to_stored(const ByteVector& bytes);
