#include "pack/archive_search.h"

#include "archive/archive_format.h"
#include "archive/archive_search.h"
#include "common/crc32.h"

namespace pack {

namespace {

uint16_t word_at(std::span<const uint8_t> file, size_t offset) {
  return uint16_t(file[offset] | (file[offset + 1] << 8));
}

uint32_t dword_at(std::span<const uint8_t> file, size_t offset) {
  return uint32_t(word_at(file, offset)) | (uint32_t(word_at(file, offset + 2)) << 16);
}

// The buffer as the search's source: a read past its end fails where the
// program's read of its file would end the run.
struct BufferSource {
  std::span<const uint8_t> file;
  size_t position;
  void seek(uint64_t offset) { position = offset < file.size() ? size_t(offset) : file.size(); }
  bool read(uint8_t* destination, size_t count) {
    if (file.size() - position < count) return false;
    for (size_t i = 0; i < count; i++) destination[i] = file[position + i];
    position += count;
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
  // The program's own search, step for step (with the CRC tables the
  // program makes as its first step).
  crc32_make_table();
  BufferSource source{file, 0};
  uint8_t header_buffer[MAX_HEADER_SIZE];
  uint32_t found_at;
  if (search_archive_start(source, header_buffer, &found_at) != SearchOutcome::kFound) return std::nullopt;
  return found_at;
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
