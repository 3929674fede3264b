// Which entries the command receives.
//
// A specification is a DOS path whose last component may hold '*' and '?'.
// Its directory part (up to the last '\' or ':') is compared literally with
// the entry's stored directory; the name pattern is matched against the bare
// name without regard to the case of a to z.
#include <cstring>

#include "archive/archive.h"
#include "driver/driver.h"

static char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

const char* strip_path_prefix(const char* p) {
  if (p[0] != '\0' && p[1] == ':') p += 2;  // a drive
  if (p[0] == '.') {
    if (p[1] == '.' && p[2] == '\\') p++;  // ..\ becomes .\ ...
    if (p[1] == '\\') p++;                 // ... and .\ becomes \ .
  }
  if (p[0] == '\\') p++;
  return p;
}

int path_part_length(const char* text) {
  const char* slash = strrchr(text, '\\');
  const char* colon = strrchr(text, ':');
  const char* last = slash > colon ? slash : colon;
  return last == nullptr ? 0 : int(last - text) + 1;
}

void normalise_spec(char* work, const char* spec) {
  strncpy(work, strip_path_prefix(spec), PATH_CAPACITY - 1);
  work[PATH_CAPACITY - 1] = '\0';
  upper_case(work);
}

int wildcard_match(const char* name, const char* pattern) {
  if (strcmp(pattern, "*.*") == 0) return 1;
  while (*pattern != '\0') {
    switch (*pattern) {
      case '*':
        while (*name != '\0' && *name != '.') name++;
        while (*pattern != '\0' && *pattern != '.') pattern++;
        break;
      case '?':
        if (*name != '\0' && *name != '.') name++;
        pattern++;
        break;
      case '.':
        if (*name == '\0') {
          pattern++;
          break;
        }
        [[fallthrough]];
      default:
        if (*name == '\0' || upper(*name) != upper(*pattern)) return 0;
        name++;
        pattern++;
        break;
    }
  }
  return *name == '\0' ? 1 : 0;
}

int select_entry() {
  char work[PATH_CAPACITY];
  for (int i = 0; i < spec_count; i++) {
    normalise_spec(work, spec_list[i]);
    int n = path_part_length(work);
    if (!options.match_pathname && n == 0) {
      if (wildcard_match(header.bare_name, work)) return i + 1;
      continue;
    }
    // n < PATH_CAPACITY == NAME_CAPACITY, so the comparison stays inside
    // both buffers.
    if (n == header.entry_position && memcmp(work, header.stored_name, size_t(n)) == 0 &&
        wildcard_match(header.bare_name, work + n))
      return i + 1;
  }
  return 0;
}
