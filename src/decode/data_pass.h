// One entry's data: stored copy or window decoder into the data sink, then
// the CRC verdict.  Also the services test and extraction share: the
// garbled-entry check, the skip line and the progress figure.
#pragma once
#include <cstdint>

#include "decode/stream_format.h"

// The stored copy's chunk buffer and the decoder's sliding window; the two
// never run at the same time.
extern uint8_t window[WINDOW_SIZE];

// Garbling: each data byte is XORed with (password_modifier + the password
// byte at password_cursor) mod 256; the cursor cycles through the password.
extern const char* password_cursor;
inline uint8_t ungarble_byte(uint8_t byte, uint8_t modifier, const char* password) {
  uint8_t key = uint8_t(*password_cursor);
  // The cursor never steps past the password's NUL, even for an empty one.
  if (key != 0 && *++password_cursor == '\0') password_cursor = password;
  return uint8_t(byte ^ uint8_t(modifier + key));
}
uint8_t ungarble_byte(uint8_t byte);

extern uint32_t progress_total;

void data_pass();
void copy_stored();
void data_sink(const uint8_t* bytes, uint32_t count);
void show_progress(uint32_t done);
int skip_if_encrypted();
void skip_entry();
int test_entry();
