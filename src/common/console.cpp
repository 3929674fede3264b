/*
 * Every print runs the same steps: the before-output hook writes any held-back output, a pending
 * break is acted on, the text goes to the console output sink, and console_output_print_done
 * follows. Both hooks live in file-scope pointers that start null, so nothing runs until the
 * driver and the extraction install them. Fatal reports start on a new line, add a line end after
 * the message and exit with status 1.
 */
#include "common/console.h"

#include <cstdarg>

#include "platform/console_output.h"
#include "platform/platform.h"

static void (*break_action)() = nullptr;
static void (*before_output)() = nullptr;

void console_set_break_action(void (*action)()) { break_action = action; }
void console_set_before_output(void (*hook)()) { before_output = hook; }

static void write_held_output() {
  if (before_output != nullptr) before_output();
}

void console_check_break() {
  if (break_action != nullptr && platform_break_pending()) {
    // Held output is written first so that it is not lost when the break action ends the run.
    write_held_output();
    break_action();
  }
}

void console_print(const char* format, ...) {
  write_held_output();
  console_check_break();
  va_list args;
  va_start(args, format);
  format_to(console_output(), format, args);
  va_end(args);
  console_output_print_done();
}

void console_write(const char* bytes, size_t count) {
  write_held_output();
  console_check_break();
  sink_put(console_output(), bytes, count);
  console_output_print_done();
}

void console_flush() { console_output_flush(); }

void show_comment(const char* text) {
  write_held_output();
  console_check_break();
  for (const char* p = text; *p != '\0'; p++) {
    char c = *p;
    // The unsigned compare lets bytes 0x80 and above through unchanged.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = '?';
    sink_put(console_output(), &c, 1);
  }
  console_output_print_done();
}

void report_fatal(const char* format, ...) {
  // Going through console_print writes held output and checks for a break before the message.
  console_print("\n");
  va_list args;
  va_start(args, format);
  format_to(console_output(), format, args);
  va_end(args);
  sink_put(console_output(), "\n", 1);
  platform_exit(1);
}

void report_bad_data(bool garbled) {
  if (garbled) platform_wait_seconds(5);
  report_fatal("Bad file data");
}
