// The run from main to the exit status: start-up, the one pass over the
// archive with each entry handed to its command, the closing lines.
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"
#include "common/dos_date_time.h"
#include "common/questions.h"
#include "decode/data_pass.h"
#include "decode/window_decoder.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "listing/listing.h"
#include "platform/platform.h"

namespace {

// The run's state that the driver owns.
RunOptions options;
RunCounters counters;
const char* own_file = "";
const char* base_name = "";

// The t command for one entry: its data through the data pass with no output
// file.  Counted when tested, whatever the verdict; not when skipped as
// garbled.
void test_entry() {
  if (skip_if_encrypted(options.ungarble)) return;
  console_print("Testing %s\n", header.stored_name);
  if (!data_pass(options.garble_password, options.no_indicator, nullptr)) counters.error_count++;
  counters.files_done++;
}

void archive_pass() {
  using Mode = RunOptions::Mode;
  if (!archive_open(own_file)) report_fatal("Can't open %s", own_file);
  console_print("Processing archive: %s\n", own_file);
  find_archive_start();
  if (!read_header()) report_fatal("Bad archive header");

  char date_text[DATE_TIME_TEXT_SIZE];
  format_date_time(date_text, header.time_stamp);
  console_print("Archive date      : %s\n", date_text);
  if (options.show_ansi_comments)
    console_write(header.comment, strlen(header.comment));  // exactly as stored
  else
    show_comment(header.comment);

  if (options.run_mode == Mode::kExtract && !options.skip_confirmation && !options.assume_yes) {
    console_print("Continue extraction? ");
    if (!query_yes_no()) platform_exit(1);
  }

  // FLAG_SECURED marks a security envelope; it is not verified, and the
  // archive is processed like any other.
  while (read_header()) {
    console_check_break();  // once per entry
    if (!select_entry(options)) {
      skip_entry_data();
      continue;
    }
    switch (options.run_mode) {
      case Mode::kExtract:
        switch (extract_entry(options)) {
          case ExtractResult::kSkipped: break;
          case ExtractResult::kRefused: counters.error_count++; break;
          case ExtractResult::kExtractedWithDataError: counters.error_count++; [[fallthrough]];
          case ExtractResult::kExtracted: counters.files_done++; break;
        }
        break;
      case Mode::kList:
        list_entry(options, counters.files_done, counters.totals);
        counters.files_done++;
        skip_entry_data();  // a listing reads no data
        break;
      case Mode::kTest:
        test_entry();
        break;
    }
  }

  if (options.run_mode == Mode::kList && counters.files_done > 0)
    list_totals(counters.files_done, counters.totals);
  else
    console_print(" %5d file(s)\n", counters.files_done);
  archive_close();
}

}  // namespace

const char* own_path() { return own_file; }
const char* program_base_name() { return base_name; }

void reset_run_state() {
  options = RunOptions{};
  counters = RunCounters{};
  own_file = base_name = "";
  reset_spec_list();
  reset_archive_state();
  reset_decoder_state();
  reset_extract_state();
}

int vaveva_main(int argc, char** argv) {
  platform_claim_standard_handles();
  platform_forget_paths();
  crc32_make_table();
  options.target_directory = "";
  options.garble_password = "";
  own_file = platform_own_path(argc > 0 ? argv[0] : nullptr);
  base_name = own_file;
  for (const char* p = own_file; *p != '\0'; p++)
    if (*p == '\\' || *p == '/') base_name = p + 1;
  register_termination(&options);
  read_arguments(options, argc, argv);
  apply_quiet_output(options);
  print_banner(base_name);
  resolve_command(options);
  if (options.ungarble && options.garble_password[0] == '\0') report_fatal("Password missing");
  build_spec_list(options);
  archive_pass();
  if (counters.error_count != 0) report_fatal("Found %5d error(s)!", counters.error_count);
  return 0;
}
