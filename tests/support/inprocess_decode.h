// Runs the program's own window decoder in this process on one entry's
// compressed bytes, as the test command would, and reports what became of
// them: the decoded bytes, the CRC verdict, or the fatal report that ended
// the "run" (caught through the exit hook).
#pragma once
#include <cstdint>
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
};

struct InProcessResult {
  bool fatal = false;       // the decoder ended the run
  int exit_status = 0;      // of that end
  std::string output;       // what the decoder printed (the fatal message)
  std::vector<uint8_t> decoded;
  uint32_t crc = 0;         // ~crc_register after the pass
  uint32_t compressed_left = 0;  // header.compressed_size afterwards
};

// Decodes through decode_window with waiting switched off.
InProcessResult decode_in_process(const InProcessEntry& entry);
