// Finding the archive inside a self-extracting file: the program's search
// over its own file and the builder's over a buffer, one algorithm.
//
// The program is padded to a fixed size and the archive appended behind it,
// so the main header begins somewhere in [SEARCH_START, SEARCH_END).  The
// search looks for the signature 0x60 0xEA and accepts a candidate whose
// header size is at most MAX_HEADER_SIZE and whose basic header checks out
// against its CRC; otherwise it goes on from the byte after the candidate's
// first one.  (The scan keeps the byte it has read: after 0x60 0x60 0xEA
// the second 0x60 is tried, not passed over.)
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/archive_format.h"
#include "common/crc32.h"

enum class SearchOutcome {
  kFound,       // the main header begins at the offset given
  kNotFound,    // no candidate in the window checks out
  kFileEnded,   // the file ended during the search (the program's read fails there)
};

// `source` provides
//   void seek(uint64_t offset);
//   bool read(uint8_t* destination, size_t count);  // false when the file ends first
// and `header_buffer` room for MAX_HEADER_SIZE bytes.
template <typename Source>
SearchOutcome search_archive_start(Source& source, uint8_t* header_buffer, uint32_t* found_at) {
  uint32_t p = SEARCH_START;
  while (p < SEARCH_END) {
    source.seek(p);
    uint8_t c;
    if (!source.read(&c, 1)) return SearchOutcome::kFileEnded;
    bool signature = false;
    while (p < SEARCH_END) {
      bool was_first = c == 0x60;
      if (!source.read(&c, 1)) return SearchOutcome::kFileEnded;
      if (was_first && c == 0xEA) {
        signature = true;
        break;
      }
      p++;  // c holds the byte at the new p (perhaps another 0x60)
    }
    if (!signature) return SearchOutcome::kNotFound;

    uint8_t size_bytes[2];
    if (!source.read(size_bytes, 2)) return SearchOutcome::kFileEnded;
    uint16_t size = uint16_t(size_bytes[0] | size_bytes[1] << 8);
    if (size <= MAX_HEADER_SIZE) {
      uint8_t crc_bytes[4];
      if (!source.read(header_buffer, size) || !source.read(crc_bytes, 4)) return SearchOutcome::kFileEnded;
      uint32_t stored = uint32_t(crc_bytes[0] | crc_bytes[1] << 8 | crc_bytes[2] << 16) | uint32_t(crc_bytes[3]) << 24;
      if (stored == ~crc32_update(CRC32_START, header_buffer, size)) {
        source.seek(p);
        *found_at = p;
        return SearchOutcome::kFound;
      }
    }
    p++;
  }
  return SearchOutcome::kNotFound;
}
