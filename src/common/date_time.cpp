/*
 * Writes a DOS date-time as 19 fixed-width characters and a NUL, filling each field's digits from
 * the right.
 */
#include "common/date_time.h"

static char* put_digits(char* out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; i--) {
    out[i] = char('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

// Same text as "%04u-%02u-%02u %02u:%02u:%02u"; every field fits its width.
void format_date_time(char* destination, uint32_t value) {
  char* p = destination;
  // The 7-bit year gives 1980 to 2107, so it is always four digits.
  p = put_digits(p, 1980 + (value >> 25), 4);
  *p++ = '-';
  p = put_digits(p, (value >> 21) & 0x0F, 2);
  *p++ = '-';
  p = put_digits(p, (value >> 16) & 0x1F, 2);
  *p++ = ' ';
  p = put_digits(p, (value >> 11) & 0x1F, 2);
  *p++ = ':';
  p = put_digits(p, (value >> 5) & 0x3F, 2);
  *p++ = ':';
  // The field holds seconds halved, so 0x1F shows as 62.
  p = put_digits(p, 2 * (value & 0x1F), 2);
  *p = '\0';
}
