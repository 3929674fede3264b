// Whether an entry may be written over what exists at its output path: the
// switches n, f, u, c and y, the date-times, or the user's answer.
#include "archive/archive.h"
#include "common/console.h"
#include "common/dos_date_time.h"
#include "common/questions.h"
#include "extract/extract.h"

bool decide_overwrite(const RunOptions& options, const char* path, size_t base_length, bool* exists,
                      PathStatus* status) {
  // One status query gives both facts: whether something is there, and its
  // date-time.
  *exists = platform_path_status(path, base_length, status);
  if (!*exists) {
    if (options.freshen) {
      console_print("%-12s does not exist, ", path);
      return false;
    }
    // The directories along the path are made unless they are there
    // already (reached without a link below the target directory); a
    // directory entry makes its own.
    if (header.file_type == TYPE_DIRECTORY || !platform_parent_exists(path, base_length))
      make_directories(options, path, base_length, header.file_type);
    return true;
  }
  if (options.new_only) {
    console_print("%-12s exists, ", path);
    return false;
  }
  // What cannot be opened for reading (a directory, a link, which is never
  // followed, a file the program may not read) has the date-time 0.
  uint32_t existing = status->readable ? dos_date_time_at(status->modified) : 0;
  bool entry_newer = header.time_stamp > existing;
  if (!options.skip_time_check && (options.freshen || options.update) && !entry_newer) {
    console_print("%-12s is same or newer, ", path);
    return false;
  }
  if (options.assume_yes) return true;
  console_print(entry_newer ? "%-12s exists, " : "%-12s is same or newer, ", path);
  console_print("Overwrite? ");
  return query_yes_no();
}
