// One entry's data: the stored copy or the window decoder, every byte
// ungarbled when the entry is garbled, folded into the CRC and handed to the
// output its caller installs (the extraction's file; none when testing),
// then the CRC verdict.  The decoder knows nothing of files.
#pragma once
#include <cstdint>

#include "decode/stream_format.h"

// Where the decoded bytes go besides the CRC.  The decoder hands them on in
// order, a full window at a time (the last piece shorter).
struct OutputSink {
  // Bytes the sink must take now: the buffer is reused at once.
  void (*take)(const uint8_t* bytes, uint32_t count);
  // Bytes that stay where they are until `release`, so that a file may be
  // written straight from them, not from a copy.
  void (*keep)(const uint8_t* bytes, uint32_t count);
  // What was kept may be overwritten after this.  Also called when the
  // entry's bytes are all handed on, before its verdict is shown.
  void (*release)();
};

// Runs the current entry's data (the archive stream stands on its first
// byte) through the data pass, printing "%10ld bytes, ", the progress
// figures (unless `no_indicator`) and the verdict; garbled data is
// ungarbled with `password`.  Returns whether the CRC checks out ("OK");
// a fault other than a CRC mismatch ends the run.  `output` may be null.
bool data_pass(const char* password, bool no_indicator, const OutputSink* output);

// The standard CRC-32 of the bytes the last data pass handed on (for tests
// and fuzz targets, which hold them to the reference decoder).
uint32_t data_pass_crc();

// ---- for the stored copy and the window decoder ----------------------------------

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
// store up to MATCH_COPY_OVERRUN bytes past a match's end.
constexpr int RUN_CYCLES = 8;
constexpr int MATCH_COPY_OVERRUN = 31;
constexpr int WINDOW_RUN_SLACK = MAX_MATCH + MATCH_COPY_OVERRUN + 1;
constexpr int WINDOW_RUN_SIZE = (1 + RUN_CYCLES) * WINDOW_SIZE + WINDOW_RUN_SLACK;
extern uint8_t window[WINDOW_RUN_SIZE];

// The format's one garbling rule: each data byte is XORed with (the entry's
// password_modifier + the password byte at the cursor) mod 256, and the
// cursor moves on, back to the password's first byte at its end.  The
// cursor starts at the first byte for every entry.
uint8_t ungarble_byte(uint8_t byte);

void copy_stored();
// Hand decoded bytes on: to the CRC and to the installed output.
void data_sink(const uint8_t* bytes, uint32_t count);
void data_sink_kept(const uint8_t* bytes, uint32_t count);
void data_sink_release();
// "%4d%%" and five backspaces: `done` bytes of the entry's original_size.
// Also a point at which a break is acted on (under -i too).
void show_progress(uint32_t done);
