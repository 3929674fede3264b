// The run from main to the exit status: start-up, the one pass over the
// archive, the closing lines, and the console services every Part uses.
#include <cstdarg>
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"
#include "common/date_time.h"
#include "decode/data_pass.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "listing/listing.h"
#include "platform/console_output.h"
#include "platform/platform.h"

int32_t error_count;
int32_t files_done;

void report_fatal(const char* format, ...) {
  console_print("\n");
  va_list args;
  va_start(args, format);
  format_to(console_output(), format, args);
  va_end(args);
  sink_put(console_output(), "\n", 1);
  platform_exit(1);
}

int read_console_line(char* buffer, int capacity) {
  if (platform_stdin_is_raw()) report_fatal("Can't accept input in RAW mode.  Try /y switch.");
  console_flush();
  int stored = 0;
  bool any = false;
  for (;;) {
    console_check_break();
    int c = platform_read_stdin_byte();
    if (c == CONSOLE_INTERRUPTED) continue;  // a break is acted on above
    if (c == CONSOLE_EOF) {
      // A break that came with the end of input wins: the signal that broke
      // the wait may be recorded only as the read returns the end.
      console_check_break();
      // An exhausted input answers nothing more: the run ends as on Quit.
      if (!any) platform_exit(1);
      break;
    }
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;  // text-mode input drops carriage returns
    if (stored < capacity - 1) buffer[stored++] = char(c);
  }
  buffer[stored] = '\0';
  return stored;
}

// Non-zero when `text` (non-empty, upper case) is a prefix of `word`.
static bool is_prefix_of(const char* text, const char* word) {
  size_t n = strlen(text);
  return n <= strlen(word) && strncmp(text, word, n) == 0;
}

int query_yes_no() {
  char answer[ANSWER_CAPACITY];
  for (;;) {
    read_console_line(answer, ANSWER_CAPACITY);
    char* p = answer;
    while (*p == ' ') p++;
    if (*p != '\0') {
      upper_case(p);
      if (is_prefix_of(p, "NO")) return 0;
      if (is_prefix_of(p, "YES")) return 1;
      if (is_prefix_of(p, "QUIT")) platform_exit(1);
    }
    console_print("Yes, No, or Quit? ");
  }
}

void poll_console() { console_check_break(); }

// The t command for one entry: its data through the data pass with no output
// file.  1 when tested (whatever the verdict), 0 when skipped as garbled.
int test_entry() {
  if (skip_if_encrypted() != 0) return 0;
  output_stream = -1;
  console_print("Testing %s\n", header.stored_name);
  data_pass();
  return 1;
}

void archive_pass(char run_mode) {
  if (!archive_open(own_path)) report_fatal("Can't open %s", own_path);
  console_print("Processing archive: %s\n", own_path);
  find_archive_start();
  if (read_header() == 0) report_fatal("Bad archive header");

  char date_text[DATE_TIME_TEXT_SIZE];
  format_date_time(date_text, header.time_stamp);
  console_print("Archive date      : %s\n", date_text);
  if (options.show_ansi_comments)
    console_write(header.comment, strlen(header.comment));  // exactly as stored
  else
    show_comment(header.comment);

  if (run_mode == 'E' && !options.skip_confirmation && !options.assume_yes) {
    console_print("Continue extraction? ");
    if (!query_yes_no()) platform_exit(1);
  }

  // FLAG_SECURED marks a security envelope; it is not verified, and the
  // archive is processed like any other.
  while (read_header() == 1) {
    poll_console();
    bool selected = select_entry() != 0;
    switch (run_mode) {
      case 'E':
        if (!selected)
          skip_entry_data();
        else if (extract_entry())
          files_done++;
        break;
      case 'L':
        if (selected) {
          list_entry();
          files_done++;
        }
        skip_entry_data();
        break;
      default:
        if (!selected)
          skip_entry_data();
        else if (test_entry())
          files_done++;
        break;
    }
  }

  if (run_mode == 'L' && files_done > 0)
    list_totals();
  else
    console_print(" %5d file(s)\n", files_done);
  archive_close();
}

int vaveva_main(int argc, char** argv) {
  crc32_make_table();
  output_path[0] = '\0';
  options.target_directory = "";
  options.garble_password = "";
  own_program_path(own_path, argc > 0 ? argv[0] : nullptr);
  set_program_base_name();
  register_termination();
  read_arguments(argc, argv);
  apply_quiet_output();
  print_banner();
  resolve_command();
  if (options.ungarble && options.garble_password[0] == '\0') report_fatal("Password missing");
  build_spec_list();
  archive_pass(options.run_mode);
  if (error_count != 0) report_fatal("Found %5d error(s)!", error_count);
  return 0;
}
