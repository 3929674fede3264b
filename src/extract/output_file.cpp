// The output file's bytes on their way to the system: held back in one
// buffer, with text entries translated straight into it.
#include <cstring>

#include "common/console.h"
#include "extract/extract.h"
#include "platform/platform.h"

// The buffer's size is a build setting (see the archive buffer's): at least
// 2, room for a translated line feed.
#ifndef VAVEVA_OUTPUT_BUFFER
#define VAVEVA_OUTPUT_BUFFER (256 * 1024)
#endif
constexpr uint32_t OUTPUT_HOLD_SIZE = VAVEVA_OUTPUT_BUFFER;
static_assert(OUTPUT_HOLD_SIZE >= 2);

namespace {

// The file being written.
int output_handle = -1;
bool mask_text;  // a text entry from another system: top bits cleared

// Held bytes are either copied into `held` or kept by the caller at
// `in_place`; never both at once.
uint8_t held[OUTPUT_HOLD_SIZE];
uint32_t held_count;
const uint8_t* in_place;
uint32_t in_place_count;

}  // namespace

void flush_output() {
  const uint8_t* from = in_place_count != 0 ? in_place : held;
  uint32_t n = held_count + in_place_count;
  if (n == 0) return;
  // Emptied first: the failure's report comes back here through the console.
  held_count = 0;
  in_place_count = 0;
  if (!platform_write(output_handle, from, n)) report_fatal("Can't write file!  Disk full?");
}

static void hold_output(const uint8_t* bytes, uint32_t count) {
  // Only bytes that follow on from those held in place join them.
  if (held_count != 0 || (in_place_count != 0 && in_place + in_place_count != bytes)) flush_output();
  if (in_place_count == 0) in_place = bytes;
  in_place_count += count;
}

static void write_output(const uint8_t* bytes, uint32_t count) {
  if (in_place_count != 0) flush_output();
  while (count > 0) {
    if (held_count == OUTPUT_HOLD_SIZE) flush_output();
    uint32_t n = OUTPUT_HOLD_SIZE - held_count;
    if (n > count) n = count;
    memcpy(held + held_count, bytes, n);
    held_count += n;
    bytes += n;
    count -= n;
  }
}

static void write_text(const uint8_t* bytes, uint32_t count) {
  if (in_place_count != 0) flush_output();
  while (count > 0) {
    // A piece that fits even if every byte were a line feed.
    if (OUTPUT_HOLD_SIZE - held_count < 2) flush_output();
    uint32_t piece = (OUTPUT_HOLD_SIZE - held_count) / 2;
    if (piece > count) piece = count;
    uint8_t* to = held + held_count;
    const uint8_t* end = bytes + piece;
    if (mask_text) {
      for (const uint8_t* p = bytes; p < end; p++) {
        uint8_t c = uint8_t(*p & 0x7F);
        if (c == '\n') *to++ = '\r';
        *to++ = c;
      }
    } else {
      // Line by line: the text up to and without the line feed, then CR LF.
      for (const uint8_t* p = bytes; p < end;) {
        const uint8_t* line_feed = static_cast<const uint8_t*>(memchr(p, '\n', size_t(end - p)));
        const uint8_t* stop = line_feed != nullptr ? line_feed : end;
        memcpy(to, p, size_t(stop - p));
        to += stop - p;
        p = stop;
        if (line_feed != nullptr) {
          *to++ = '\r';
          *to++ = '\n';
          p++;
        }
      }
    }
    held_count = uint32_t(to - held);
    bytes += piece;
    count -= piece;
  }
}

namespace {

const OutputSink BINARY_SINK = {write_output, hold_output, flush_output};
// Text is translated as it comes: what is kept is copied all the same.
const OutputSink TEXT_SINK = {write_text, write_text, flush_output};

}  // namespace

const OutputSink* output_file_sink(int handle, bool text, bool mask_high_bits) {
  output_handle = handle;
  mask_text = mask_high_bits;
  return text ? &TEXT_SINK : &BINARY_SINK;
}

void reset_output_file() {
  output_handle = -1;
  held_count = 0;
  in_place_count = 0;
}
