#include "common/console.h"

#include <cstdarg>
#include <cstdio>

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
    write_held_output();
    break_action();
  }
}

void console_print(const char* format, ...) {
  write_held_output();
  console_check_break();
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void console_write(const char* bytes, size_t count) {
  write_held_output();
  console_check_break();
  fwrite(bytes, 1, count, stdout);
}

void console_flush() { fflush(stdout); }

void show_comment(const char* text) {
  write_held_output();
  console_check_break();
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; p++) {
    unsigned char c = *p;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') c = '?';
    putchar(c);
  }
}
