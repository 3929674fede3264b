#include "platform/format.h"

#include <cstdint>
#include <cstring>

namespace {

void put_repeated(TextSink& sink, char fill, size_t count) {
  for (; count > 0; count--) sink_put(sink, &fill, 1);
}

}  // namespace

void sink_put(TextSink& sink, const char* bytes, size_t count) {
  while (count > 0) {
    if (sink.next == sink.end) {
      if (sink.make_room == nullptr) {
        sink.dropped += count;
        return;
      }
      sink.make_room(sink);
    }
    size_t room = size_t(sink.end - sink.next);
    size_t piece = count < room ? count : room;
    memcpy(sink.next, bytes, piece);
    sink.next += piece;
    bytes += piece;
    count -= piece;
  }
}

// Every argument is read as one 64-bit word: the x86-64 calling convention
// passes each integer and pointer argument of a variadic call in a 64-bit
// slot, an int in its low half.  One read, in one place, keeps the
// formatter small.
static_assert(sizeof(long) == 8 && sizeof(void*) == 8, "the argument words are 64-bit");
__attribute__((noinline)) static uint64_t next_argument(va_list arguments) { return va_arg(arguments, uint64_t); }

void format_to(TextSink& sink, const char* format, va_list arguments) {
  for (const char* p = format; *p != '\0'; p++) {
    if (*p != '%') {
      sink_put(sink, p, 1);
      continue;
    }
    const char* conversion = p;
    bool left_justify = false;
    char fill = ' ';  // '0' pads numbers with zeros after the sign
    while (*++p == '-' || *p == '0') {
      if (*p == '-')
        left_justify = true;
      else
        fill = '0';
    }
    size_t width = 0;
    for (; *p >= '0' && *p <= '9'; p++) width = width * 10 + size_t(*p - '0');
    bool is_long = *p == 'l';
    p += is_long;
    const char letter = *p;
    char digits[24];
    char* const digits_end = digits + sizeof digits;
    const char* text = digits;
    size_t length = 1;
    if (letter == 'd' || letter == 'u' || letter == 'X') {
      uint64_t word = next_argument(arguments);
      if (!is_long) word = letter == 'd' ? uint64_t(int64_t(int32_t(word))) : uint32_t(word);
      bool negative = letter == 'd' && int64_t(word) < 0;
      if (negative) word = 0 - word;
      unsigned base = letter == 'X' ? 16 : 10;
      char* first = digits_end;
      do {
        *--first = "0123456789ABCDEF"[word % base];
        word /= base;
      } while (word != 0);
      if (negative) *--first = '-';
      text = first;
      length = size_t(digits_end - first);
    } else if (letter == 's' || letter == 'c') {
      uint64_t word = next_argument(arguments);
      fill = ' ';
      digits[0] = char(word);
      if (letter == 's') {
        text = reinterpret_cast<const char*>(word);
        length = strlen(text);
      }
    } else if (letter == '%') {
      text = "%";
      width = 0;
    } else {
      // Not a supported form: shown as it stands (up to the end of the
      // text, if that is where it stops).
      sink_put(sink, conversion, size_t(p - conversion) + (letter != '\0'));
      if (letter == '\0') return;
      continue;
    }
    size_t padding = width > length ? width - length : 0;
    if (!left_justify) {
      if (fill == '0' && *text == '-') {  // the sign goes before the zeros
        sink_put(sink, text++, 1);
        length--;
      }
      put_repeated(sink, fill, padding);
      padding = 0;
    }
    if (letter == 's' && sink.masks_control_bytes) {
      for (const char* c = text; c < text + length; c++) {
        char shown = static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F ? '?' : *c;
        sink_put(sink, &shown, 1);
      }
    } else {
      sink_put(sink, text, length);
    }
    put_repeated(sink, ' ', padding);
  }
}

size_t format_text(char* destination, size_t capacity, const char* format, ...) {
  char nowhere;
  char* start = capacity != 0 ? destination : &nowhere;
  TextSink sink = {start, start + (capacity != 0 ? capacity - 1 : 0), nullptr, 0, false};
  va_list arguments;
  va_start(arguments, format);
  format_to(sink, format, arguments);
  va_end(arguments);
  if (capacity != 0) *sink.next = '\0';
  return size_t(sink.next - start) + sink.dropped;
}
