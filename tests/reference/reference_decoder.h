// The plain twin of the program's entry decoder, for tests and fuzz targets
// only.  It reads an entry's data exactly as the format describes it, one
// byte at a time through a 16-bit look-ahead, builds the code tables and
// trees the straightforward way and copies matches byte by byte through a
// circular window.  It shares no code with the program: the program's fast
// paths (wide refills, read-ahead given back, the straight-line run behind
// the window, held output, large archive reads) are held to it by comparing
// what both make of the same input: the bytes handed on, how the entry
// ends, and where the archive stands afterwards.
//
// Like the program, it keeps its window and code tables from one entry to
// the next (a damaged entry may copy from what the entries before it left,
// or decode with stale tables), so a run of entries must go through one
// decoder in the program's order, both starting from zeroed state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct Entry {
  uint16_t method = 1;  // 0 stored, anything else the window decoder
  bool garbled = false;
  uint8_t password_modifier = 0;
  std::string password;  // used when garbled; never empty then
  uint32_t compressed_size = 0;
  uint32_t original_size = 0;
};

enum class Ending {
  kDone,      // the pass ran to its end (the CRC decides)
  kBadData,   // "Bad file data": a code or table the format cannot hold
  kCantRead,  // "Can't read file!  Damaged file?": stored data cut short
};

struct Result {
  Ending ending = Ending::kDone;
  // Every byte handed on, in order, in the window-sized pieces the format
  // hands them on in (a damaged entry's last match may run past
  // original_size; a failed entry has handed on what came before).
  std::vector<uint8_t> output;
  uint32_t crc = 0;          // standard CRC-32 of `output`
  uint64_t position = 0;     // file offset of the next byte to read
  uint32_t data_left = 0;    // the entry's data bytes not read
  // The file offset of the next byte to read when each full window was
  // handed on.
  std::vector<uint64_t> window_positions;
};

class Decoder {
 public:
  Decoder();
  // Back to zeroed window and tables, as at the start of a process.
  void reset();
  // One entry whose data begins at file[data_start] (the file holds
  // file_size bytes; reading past them gives 0xFF, as a cut archive does).
  Result decode(const uint8_t* file, size_t file_size, size_t data_start, const Entry& entry);
  // The circular window, as earlier entries left it.
  uint8_t* window() { return window_; }
  static constexpr int kWindowSize = 26624;

 private:
  struct Pass;
  uint8_t window_[kWindowSize];
  uint8_t c_lengths_[510];
  uint16_t c_table_[4096];
  uint8_t pt_lengths_[19];
  uint16_t pt_table_[256];
  uint16_t left_[1019];
  uint16_t right_[1019];
};

// The standard CRC-32 of a buffer, computed bit by bit.
uint32_t crc32(const uint8_t* bytes, size_t count);

}  // namespace reference
