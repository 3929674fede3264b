/*
 * Upper-cases text in place and skips a DOS path's root part.
 */
#include "common/text.h"

void upper_case(char* text) {
  for (; *text != '\0'; text++) *text = upper(*text);
}

const char* strip_path_prefix(const char* p) {
  // Checking p[0] first keeps an empty text from being read past its NUL.
  if (p[0] != '\0' && p[1] == ':') p += 2;  // a drive
  if (p[0] == '.') {
    // For "..\a" this gives ".\a", then "\a", and the check below leaves "a".
    if (p[1] == '.' && p[2] == '\\') p++;  // ..\ becomes .\ ...
    if (p[1] == '\\') p++;                 // ... and .\ becomes \ .
  }
  if (p[0] == '\\') p++;
  return p;
}
