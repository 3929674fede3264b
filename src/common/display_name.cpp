/*
 * Copies up to 511 bytes, showing control bytes and 0x7F as '?', always NUL-terminated.
 */
#include "common/display_name.h"

DisplayName::DisplayName(const char* name) {
  size_t i = 0;
  for (; name[i] != '\0' && i + 1 < CAPACITY; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    text[i] = c < 0x20 || c == 0x7F ? '?' : char(c);
  }
  text[i] = '\0';
}
