/*
 * Walks an archive's headers from `start`, checking each one's marker, size bounds and CRC and
 * skipping its extended headers. Each entry after the main header has its data decoded by one
 * Decoder shared by all entries, and its verdict is stored. A header of size zero ends the walk
 * with headers_ok set; any header fault returns at once with only `problem` set.
 */
#include "reference/reference_archive.h"

namespace reference {

namespace {

// Folds the bytes from the highest down, so the bytes 60 EA give 0xEA60; nothing is bounds-checked
// here.
uint32_t little_endian(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int k = size - 1; k >= 0; k--) value = value << 8 | bytes[at + size_t(k)];
  return value;
}

}  // namespace

TestedArchive test_archive(const std::vector<uint8_t>& file, size_t start, const std::string& password) {
  TestedArchive result;
  Decoder decoder;
  size_t at = start;
  bool main_header = true;
  for (;;) {
    if (at + 4 > file.size() || little_endian(file, at, 2) != 0xEA60) {
      result.problem = "no header at " + std::to_string(at);
      return result;
    }
    uint32_t size = little_endian(file, at + 2, 2);
    // A size of zero marks the end-of-archive header.
    if (size == 0) break;
    size_t basic = at + 4;
    if (size > 2600 || basic + size + 4 > file.size() || size < 30) {
      result.problem = "bad header size at " + std::to_string(at);
      return result;
    }
    if (crc32(&file[basic], size) != little_endian(file, basic + size, 4)) {
      result.problem = "header CRC at " + std::to_string(at);
      return result;
    }
    size_t data = basic + size + 4;
    // Each extended header is a 2-byte size n, n bytes and a 4-byte CRC; a zero size ends the
    // list, and the line after it steps past that size field.
    for (uint32_t n; data + 2 <= file.size() && (n = little_endian(file, data, 2)) != 0;) data += 2 + n + 4;
    data += 2;
    // The main header carries no data, so the next header follows its extended headers.
    if (main_header) {
      main_header = false;
      at = data;
      continue;
    }
    TestedEntry tested;
    uint8_t flags = file[basic + 4];
    uint8_t file_type = file[basic + 6];
    // The first byte of the basic header is the name's offset within it; the name stops at a NUL
    // byte or at the header's end.
    for (size_t k = basic + file[basic]; k < basic + size && file[k] != 0; k++) tested.name += char(file[k]);
    tested.directory = file_type == 3;
    tested.garbled = (flags & 0x01) != 0;
    Entry entry;
    entry.method = file[basic + 5];
    entry.garbled = tested.garbled;
    entry.password_modifier = file[basic + 7];
    entry.password = password;
    entry.compressed_size = little_endian(file, basic + 12, 4);
    entry.original_size = little_endian(file, basic + 16, 4);
    uint32_t file_crc = little_endian(file, basic + 20, 4);
    if (tested.directory) {
      tested.crc_ok = file_crc == 0;
    } else if (!tested.garbled || !password.empty()) {
      Result decoded = decoder.decode(file.data(), file.size(), data, entry);
      tested.ending = decoded.ending;
      tested.crc_ok = decoded.ending == Ending::kDone && decoded.crc == file_crc;
      tested.output = std::move(decoded.output);
    }
    result.entries.push_back(std::move(tested));
    at = data + entry.compressed_size;
  }
  result.headers_ok = true;
  return result;
}

}  // namespace reference
