#include "decode/data_pass.h"

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"
#include "common/ratio.h"
#include "decode/window_decoder.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "platform/platform.h"

uint8_t window[WINDOW_RUN_SIZE];
const char* password_cursor = "";
uint32_t progress_total;

static bool show_figures_now;  // standard output is a terminal

uint8_t ungarble_byte(uint8_t byte) {
  return ungarble_byte(byte, header.password_modifier, options.garble_password);
}

void show_progress(uint32_t done) {
  // A progress point is a console output: a pending break is acted on here
  // (also under -i), so a long entry stops within one window.
  console_check_break();
  if (options.no_indicator) return;
  uint16_t r = ratio_per_mille(int32_t(done), int32_t(progress_total));
  console_print("%4d%%\b\b\b\b\b", r / 10);
  if (show_figures_now) console_flush();
}

static void sink(const uint8_t* bytes, uint32_t count, bool kept) {
  crc32_update_block(bytes, count);
  if (output_stream < 0) return;
  if (output_is_text)
    write_text(bytes, count, header.file_type == TYPE_TEXT && header.host_os != HOST_MSDOS);
  else if (kept)
    hold_output(bytes, count);
  else
    write_output(bytes, count);
}

void data_sink(const uint8_t* bytes, uint32_t count) { sink(bytes, count, false); }
void data_sink_kept(const uint8_t* bytes, uint32_t count) { sink(bytes, count, true); }
void data_sink_release() { flush_output(); }

void copy_stored() {
  uint32_t done = 0;
  show_progress(0);
  // The size is taken as signed: an entry claiming 2 GiB or more copies
  // nothing.
  while (int32_t(archive_stream.data_left) > 0) {
    uint32_t left = archive_stream.data_left;
    uint32_t n = left < uint32_t(WINDOW_SIZE) ? left : WINDOW_SIZE;
    if (archive_read_data(window, n) != n) report_fatal("Can't read file!  Damaged file?");
    if (header.garbled)
      for (uint32_t i = 0; i < n; i++) window[i] = ungarble_byte(window[i]);
    data_sink(window, n);
    done += n;
    show_progress(done);
  }
}

void data_pass() {
  crc_register = 0xFFFFFFFF;
  show_figures_now = platform_stdout_is_terminal();
  console_print("%10ld bytes, ", long(int32_t(header.original_size)));
  if (header.file_type != TYPE_DIRECTORY) {
    password_cursor = options.garble_password;
    progress_total = header.original_size;
    if (header.method == 0)
      copy_stored();
    else
      decode_window();
    flush_output();  // the entry's last held bytes, before the verdict
  }
  if ((crc_register ^ 0xFFFFFFFFu) == header.file_crc) {
    console_print("OK   \n");
  } else {
    console_print("Data error!\n");
    error_count++;
  }
}

int skip_if_encrypted() {
  if (header.garbled && !options.ungarble) {
    console_print("File is encrypted, ");
    skip_entry();
    return -1;
  }
  return 0;
}

void skip_entry() {
  console_print("Skipped %s\n", header.stored_name);
  skip_entry_data();
}
