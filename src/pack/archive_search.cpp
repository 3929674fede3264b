#include "pack/archive_search.h"

#include "archive/archive_format.h"
#include "common/crc32.h"

namespace pack {

namespace {

uint16_t word_at(std::span<const uint8_t> file, size_t offset) {
  return uint16_t(file[offset] | (file[offset + 1] << 8));
}

uint32_t dword_at(std::span<const uint8_t> file, size_t offset) {
  return uint32_t(word_at(file, offset)) | (uint32_t(word_at(file, offset + 2)) << 16);
}

// A reader that fails where the program's read_archive_byte would end the run.
struct ByteCursor {
  std::span<const uint8_t> file;
  size_t position;
  bool next(uint8_t& byte) {
    if (position >= file.size()) return false;
    byte = file[position++];
    return true;
  }
};

}  // namespace

bool header_checks_out(std::span<const uint8_t> file, size_t offset) {
  if (offset > file.size() || file.size() - offset < 4) return false;
  if (word_at(file, offset) != HEADER_ID) return false;
  size_t n = word_at(file, offset + 2);
  if (n > MAX_HEADER_SIZE || file.size() - offset - 4 < n + 4) return false;
  return crc32_of(file.data() + offset + 4, n) == dword_at(file, offset + 4 + n);
}

std::optional<size_t> find_archive_start(std::span<const uint8_t> file) {
  size_t p = SEARCH_START;
  while (p < SEARCH_END) {
    ByteCursor cursor{file, p};
    uint8_t c;
    if (!cursor.next(c)) return std::nullopt;
    bool found = false;
    while (p < SEARCH_END) {
      if (c == 0x60) {
        if (!cursor.next(c)) return std::nullopt;
        if (c == 0xEA) {
          found = true;
          break;
        }
        p++;  // c holds the byte at the new p, perhaps another 0x60
      } else {
        if (!cursor.next(c)) return std::nullopt;
        p++;
      }
    }
    if (!found) return std::nullopt;

    // The size word, the basic header and its CRC must all be there: the
    // program reads them and stops when the file ends first.
    size_t after_signature = cursor.position;
    if (file.size() - after_signature < 2) return std::nullopt;
    size_t n = word_at(file, after_signature);
    if (n <= MAX_HEADER_SIZE) {
      if (file.size() - after_signature - 2 < n + 4) return std::nullopt;
      if (crc32_of(file.data() + after_signature + 2, n) == dword_at(file, after_signature + 2 + n))
        return p;
    }
    p++;
  }
  return std::nullopt;
}

ArchiveWalk walk_archive(std::span<const uint8_t> file, size_t start) {
  ArchiveWalk walk;
  auto fail = [&](size_t offset, const std::string& what) {
    walk.problem = what + " at offset " + std::to_string(offset);
    return walk;
  };
  auto have = [&](size_t offset, size_t count) { return offset <= file.size() && file.size() - offset >= count; };

  size_t p = start;
  bool main_header = true;
  for (;;) {
    if (!have(p, 4)) return fail(p, "the archive ends inside a header");
    if (word_at(file, p) != HEADER_ID) return fail(p, "bad header signature");
    size_t n = word_at(file, p + 2);
    if (n == 0) {
      if (main_header) return fail(p, "the archive has no main header");
      walk.ok = true;
      walk.end = p + 4;
      return walk;
    }
    if (n > MAX_HEADER_SIZE) return fail(p, "header size over 2600");
    if (!have(p + 4, n + 4)) return fail(p, "the archive ends inside a header");
    if (crc32_of(file.data() + p + 4, n) != dword_at(file, p + 4 + n)) return fail(p, "header CRC mismatch");
    uint32_t compressed_size = n >= 16 ? dword_at(file, p + 4 + 12) : 0;
    p += 4 + n + 4;
    // Extended headers: a size word, then that many bytes and a CRC; the
    // program moves by the sum as a 16-bit number, and so do we.
    for (;;) {
      if (!have(p, 2)) return fail(p, "the archive ends inside the extended headers");
      uint16_t extended = word_at(file, p);
      p += 2;
      if (extended == 0) break;
      p += uint16_t(extended + 4);
    }
    // The main header has no data behind it.
    if (!main_header) {
      if (!have(p, compressed_size)) return fail(p, "the archive ends inside an entry's data");
      p += compressed_size;
      walk.entries++;
    }
    main_header = false;
  }
}

}  // namespace pack
