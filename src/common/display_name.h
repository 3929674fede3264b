// A stored name as the console shows it.  Names come from the archive, and
// a terminal obeys control bytes: an archive could clear the screen,
// retitle the window or hide lines behind a carriage return.  No name holds
// a legitimate control byte, so every byte below 0x20 and 0x7F shows as
// '?'; the file on disk keeps the stored bytes.  Meant as a temporary
// inside one print:  console_print("Testing %s\n", DisplayName(name).text).
#pragma once
#include <cstddef>

struct DisplayName {
  // Names and paths hold at most 511 characters; a longer text is cut.
  static constexpr size_t CAPACITY = 512;
  char text[CAPACITY];
  explicit DisplayName(const char* name);
};
