// Which entries the command receives.
//
// A specification is a DOS path whose last component may hold '*' and '?'.
// Its directory part (up to the last '\' or ':') is compared literally with
// the entry's stored directory; the name pattern is matched against the bare
// name without regard to the case of a to z.
#include <cstring>

#include "archive/archive.h"
#include "common/text.h"
#include "driver/driver.h"

// Length of the directory part: through the last '\\' or ':'.
static int path_part_length(const char* text) {
  const char* slash = strrchr(text, '\\');
  const char* colon = strrchr(text, ':');
  const char* last = slash > colon ? slash : colon;
  return last == nullptr ? 0 : int(last - text) + 1;
}

// The specification without its root part, upper-cased, in `work`.
static void normalise_spec(char* work, const char* spec) {
  strncpy(work, strip_path_prefix(spec), PATH_CAPACITY - 1);
  work[PATH_CAPACITY - 1] = '\0';
  upper_case(work);
}

bool wildcard_match(const char* name, const char* pattern) {
  if (strcmp(pattern, "*.*") == 0) return true;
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
        if (*name == '\0' || upper(*name) != upper(*pattern)) return false;
        name++;
        pattern++;
        break;
    }
  }
  return *name == '\0';
}

bool select_entry(const RunOptions& options) {
  char work[PATH_CAPACITY];
  for (int i = 0; i < spec_count(); i++) {
    normalise_spec(work, spec_at(i));
    int n = path_part_length(work);
    if (!options.match_pathname && n == 0) {
      if (wildcard_match(header.bare_name, work)) return true;
      continue;
    }
    // n < PATH_CAPACITY == NAME_CAPACITY, so the comparison stays inside
    // both buffers.
    if (n == header.entry_position && memcmp(work, header.stored_name, size_t(n)) == 0 &&
        wildcard_match(header.bare_name, work + n))
      return true;
  }
  return false;
}
