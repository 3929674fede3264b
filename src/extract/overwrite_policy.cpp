// Whether an entry may be written over what exists at its output path: the
// switches n, f, u, c and y, the date-times, or the user's answer.
#include "archive/archive.h"
#include "common/console.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "platform/platform.h"

bool file_exists(const char* path) { return platform_exists(path); }

uint32_t existing_file_time(const char* path) { return platform_file_time(path); }

int decide_overwrite(const char* path) {
  if (!file_exists(path)) {
    if (options.freshen) {
      console_print("%-12s does not exist, ", path);
      return 1;
    }
    make_directories(path, header.file_type);
    return 0;
  }
  if (options.new_only) {
    console_print("%-12s exists, ", path);
    return 1;
  }
  uint32_t existing = existing_file_time(path);
  bool entry_newer = header.time_stamp > existing;
  if (!options.skip_time_check && (options.freshen || options.update) && !entry_newer) {
    console_print("%-12s is same or newer, ", path);
    return 1;
  }
  if (options.assume_yes) return 0;
  console_print(entry_newer ? "%-12s exists, " : "%-12s is same or newer, ", path);
  console_print("Overwrite? ");
  return query_yes_no() ? 0 : -1;
}
