/*
 * Gathers the output file's bytes in one fixed buffer and hands them to the system in one write,
 * once the buffer is full or flush_output is called.
 */
#include <cstring>

#include "driver/driver.h"
#include "extract/extract.h"
#include "platform/platform.h"

static uint8_t held[OUTPUT_HOLD_SIZE];
static uint32_t held_count;

void flush_output() {
  uint32_t n = held_count;
  if (n == 0) return;
  // Emptied first: the failure's report comes back here through the console.
  held_count = 0;
  if (!platform_write(output_stream, held, n)) report_fatal("Can't write file!  Disk full?");
}

void write_output(const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    // Flushed only when full, so every system write but the last is a whole buffer.
    if (held_count == OUTPUT_HOLD_SIZE) flush_output();
    uint32_t n = OUTPUT_HOLD_SIZE - held_count;
    if (n > count) n = count;
    memcpy(held + held_count, bytes, n);
    held_count += n;
    bytes += n;
    count -= n;
  }
}
