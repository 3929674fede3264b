// Formatted text: the part of printf the program uses, and nothing more.
//
//   conversions  d (int), u (unsigned), X (unsigned, upper-case hexadecimal),
//                with the length l (long / unsigned long); s; c; %%
//   flags        '-' (left-justify in the width), '0' (pad numbers with
//                zeros after the sign; ignored with '-')
//   width        a decimal number
// No precision, no '*' width, no other conversion: the output of each
// supported form is byte for byte what printf gives (a test compares the
// two).  Anything else in a conversion is printed as it stands, so a form
// added to a message without support here shows up at once.
#pragma once
#include <cstdarg>
#include <cstddef>

// Where formatted text goes: the room from `next` to `end`.  When it is full
// and more text comes, `make_room` is called to empty it (and must leave
// next < end); without one, what does not fit is counted in `dropped` and
// lost.
struct TextSink {
  char* next;
  char* end;
  void (*make_room)(TextSink& sink);
  size_t dropped;
  // Text that %s inserts shows each control byte (below 0x20, and 0x7F) as
  // '?'.  The console sets it: the names it prints come from archives, and a
  // terminal obeys control bytes (an archive could clear the screen,
  // retitle the window or hide lines).  No name holds a legitimate one.
  bool masks_control_bytes;
};

void sink_put(TextSink& sink, const char* bytes, size_t count);
void format_to(TextSink& sink, const char* format, va_list arguments);

// As snprintf: writes at most capacity - 1 bytes and a NUL (when capacity
// is not 0) and returns the length the whole text has.
size_t format_text(char* destination, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
