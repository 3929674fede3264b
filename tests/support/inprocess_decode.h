// Runs the program's own entry decoder in this process on one entry's
// stored bytes, as the test command would, and reports what became of them:
// the decoded bytes, the CRC verdict, or the fatal report that ended the
// "run" (caught through the exit hook).
//
// Every entry also goes through the plain reference decoder, from the same
// starting window, and the two must agree on the bytes handed on, on how the
// entry ended, on where the archive stands afterwards and on the window they
// leave; a difference is a test failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct InProcessEntry {
  std::vector<uint8_t> data;  // as stored: compressed, garbled if the entry is
  uint32_t original_size = 0;
  uint32_t file_crc = 0;
  int method = 1;
  bool garbled = false;
  uint8_t password_modifier = 0;
  std::string password;
  // Where the data starts in the file (the bytes before it are not data),
  // and how many bytes the header claims beyond those the file holds (an
  // archive cut inside the entry's data).
  size_t data_offset = 0;
  uint32_t claimed_beyond_file = 0;
  // What earlier entries left in the window; zeros when not given.
  std::optional<std::vector<uint8_t>> window_before;
  // Off only where the same entry was already held to the reference (the
  // reference reads the same whatever the data's offset): large entries
  // decoded at many offsets.
  bool compare_with_reference = true;
};

struct InProcessResult {
  bool fatal = false;       // the decoder ended the run
  int exit_status = 0;      // of that end
  std::string output;       // what the decoder printed (the fatal message)
  std::vector<uint8_t> decoded;
  uint32_t crc = 0;         // ~crc_register after the pass
  uint32_t compressed_left = 0;  // the entry's data bytes not read
  uint64_t position = 0;    // file offset of the next byte afterwards
};

// Decodes through the data pass with waiting switched off, and holds the
// result to the reference decoder's.
InProcessResult decode_in_process(const InProcessEntry& entry);
