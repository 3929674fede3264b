// Finding and checking an archive inside a byte buffer, for the builder.
//
// find_archive_start() is the program's own search, step for step, over a
// buffer instead of its archive stream: the first 0x60 0xEA whose first byte
// lies at an offset in [SEARCH_START, SEARCH_END) and whose basic header has
// a size of at most MAX_HEADER_SIZE and a matching CRC-32.  Where the program
// would stop with "Can't read file!" (the file ends during the scan or inside
// a candidate's header) this search finds nothing, as the program would.  The
// builder uses it to take the archive out of another self-extracting file and
// to check that the program will find the archive in a file it wrote.
//
// walk_archive() follows the chain of headers the way the program's header
// reader does (signature, size, CRC, extended headers, entry data) and says
// where the end-of-archive header ends, or what is wrong.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pack {

std::optional<size_t> find_archive_start(std::span<const uint8_t> file);

// True when a header with a valid size and CRC begins at `offset` (the test
// the search applies to a candidate).
bool header_checks_out(std::span<const uint8_t> file, size_t offset);

struct ArchiveWalk {
  bool ok = false;
  size_t end = 0;        // behind the end-of-archive header
  size_t entries = 0;    // entry headers (the main header not counted)
  std::string problem;   // when !ok: what is wrong, and at which offset
};

ArchiveWalk walk_archive(std::span<const uint8_t> file, size_t start);

}  // namespace pack
