#include "common/questions.h"

#include <cstring>

#include "common/console.h"
#include "common/text.h"
#include "platform/platform.h"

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

// `text` (non-empty, upper case) is a prefix of `word`.
static bool is_prefix_of(const char* text, const char* word) {
  size_t n = strlen(text);
  return n <= strlen(word) && strncmp(text, word, n) == 0;
}

bool query_yes_no() {
  char answer[ANSWER_CAPACITY];
  for (;;) {
    read_console_line(answer, ANSWER_CAPACITY);
    char* p = answer;
    while (*p == ' ') p++;
    if (*p != '\0') {
      upper_case(p);
      if (is_prefix_of(p, "NO")) return false;
      if (is_prefix_of(p, "YES")) return true;
      if (is_prefix_of(p, "QUIT")) platform_exit(1);
    }
    console_print("Yes, No, or Quit? ");
  }
}
