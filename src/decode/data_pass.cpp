#include "decode/data_pass.h"

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"
#include "common/ratio.h"
#include "decode/window_decoder.h"
#include "platform/platform.h"

uint8_t window[WINDOW_RUN_SIZE];

namespace {

// The pass under way.
uint32_t crc_register;
const OutputSink* output;
const char* password;         // the whole password, for the cursor's return
const char* password_cursor;  // the next password byte
bool no_indicator;

}  // namespace

uint8_t ungarble_byte(uint8_t byte) {
  uint8_t key = uint8_t(*password_cursor);
  // The cursor never steps past the password's NUL, even for an empty one.
  if (key != 0 && *++password_cursor == '\0') password_cursor = password;
  return uint8_t(byte ^ uint8_t(header.password_modifier + key));
}

void show_progress(uint32_t done) {
  // A progress point is a console output: a pending break is acted on here
  // (also under -i), so a long entry stops within one window.
  console_check_break();
  if (no_indicator) return;
  uint16_t r = ratio_per_mille(int32_t(done), int32_t(header.original_size));
  console_print("%4d%%\b\b\b\b\b", r / 10);
  // A figure shows at once on a terminal.
  if (platform_stdout_is_terminal()) console_flush();
}

void data_sink(const uint8_t* bytes, uint32_t count) {
  crc_register = crc32_update(crc_register, bytes, count);
  if (output != nullptr) output->take(bytes, count);
}

void data_sink_kept(const uint8_t* bytes, uint32_t count) {
  crc_register = crc32_update(crc_register, bytes, count);
  if (output != nullptr) output->keep(bytes, count);
}

void data_sink_release() {
  if (output != nullptr) output->release();
}

void copy_stored() {
  uint32_t done = 0;
  show_progress(0);
  // The size is taken as signed: an entry claiming 2 GiB or more copies
  // nothing.
  while (int32_t(archive_stream.data_left) > 0) {
    uint32_t left = archive_stream.data_left;
    uint32_t n = left < uint32_t(WINDOW_SIZE) ? left : WINDOW_SIZE;
    if (archive_read_data(window, n) != n) report_fatal(MSG_CANT_READ);
    if (header.garbled)
      for (uint32_t i = 0; i < n; i++) window[i] = ungarble_byte(window[i]);
    data_sink(window, n);
    done += n;
    show_progress(done);
  }
}

bool data_pass(const char* entry_password, bool quiet_progress, const OutputSink* entry_output) {
  crc_register = CRC32_START;
  output = entry_output;
  no_indicator = quiet_progress;
  console_print("%10ld bytes, ", long(int32_t(header.original_size)));
  if (header.file_type != TYPE_DIRECTORY) {
    password = password_cursor = entry_password;
    if (header.method == 0)
      copy_stored();
    else
      decode_window();
    data_sink_release();  // the entry's last bytes, before the verdict
  }
  bool intact = ~crc_register == header.file_crc;
  console_print(intact ? "OK   \n" : "Data error!\n");
  return intact;
}

uint32_t data_pass_crc() { return ~crc_register; }
