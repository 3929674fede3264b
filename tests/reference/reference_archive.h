// The test command, the plain way: every entry of an archive through the
// reference decoder, with its CRC verdict.  Round-trip tests hold what the
// builder wrote to it, so the encoder is checked against the format as the
// reference reads it, not only against the program it was tuned with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reference/reference_decoder.h"

namespace reference {

struct TestedEntry {
  std::string name;      // as stored
  bool directory = false;
  bool garbled = false;
  Ending ending = Ending::kDone;
  bool crc_ok = false;   // the decoded bytes' CRC is the header's
  std::vector<uint8_t> output;
};

struct TestedArchive {
  bool headers_ok = false;  // every header read and checked out
  std::string problem;      // when not
  std::vector<TestedEntry> entries;
};

// Reads the headers from `start` (the main header's first byte) to the
// end-of-archive header; decodes every entry (a garbled one with
// `password`, or not at all when it is empty).
TestedArchive test_archive(const std::vector<uint8_t>& file, size_t start, const std::string& password);

}  // namespace reference
