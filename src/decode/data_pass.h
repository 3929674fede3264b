// One entry's data: stored copy or window decoder into the data sink, then
// the CRC verdict.  Also the services test and extraction share: the
// garbled-entry check, the skip line and the progress figure.
#pragma once
#include <cstdint>

#include "decode/stream_format.h"

// The sliding window is window[0, WINDOW_SIZE): byte i holds the last byte
// written at position i mod WINDOW_SIZE of the output, as the format's
// circular window does, and it is also the stored copy's chunk buffer (the
// two never run at the same time).  Between entries that is all it holds.
// While an entry decodes, its output runs on in a straight line behind the
// window, through RUN_CYCLES window-sized cycles, so that a match never
// wraps: see window_decoder.cpp.
//
// Room behind the run for a match begun just before its end (a cycle is
// handed on after the whole match) and for the decoder's copies, which may
// store up to 31 bytes past a match's end.
constexpr int RUN_CYCLES = 8;
constexpr int WINDOW_RUN_SLACK = MAX_MATCH + 32;
constexpr int WINDOW_RUN_SIZE = (1 + RUN_CYCLES) * WINDOW_SIZE + WINDOW_RUN_SLACK;
extern uint8_t window[WINDOW_RUN_SIZE];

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
// The same for bytes that stay where they are until data_sink_release: an
// extracted file may then be written straight from them, not from a copy.
void data_sink_kept(const uint8_t* bytes, uint32_t count);
void data_sink_release();
void show_progress(uint32_t done);
int skip_if_encrypted();
void skip_entry();
