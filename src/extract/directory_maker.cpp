// Creating the missing directories along an output path, after one question.
#include <cstring>

#include "archive/archive_format.h"
#include "common/console.h"
#include "common/questions.h"
#include "common/text.h"
#include "extract/extract.h"

// The next '\' at or after p; for a directory entry the end of the text
// (its own directory is made too); nullptr when no directory is left.
static const char* next_path_separator(const char* p, uint16_t file_type) {
  if (*p == '\0') return nullptr;
  for (; *p != '\0'; p++)
    if (*p == '\\') return p;
  return file_type == TYPE_DIRECTORY ? p : nullptr;
}

void make_directories(const RunOptions& options, const char* path, size_t base_length, uint16_t file_type) {
  // The root part (drive, one .\ or ..\, one \) is never tested or made.
  const char* p = strip_path_prefix(path);
  bool create_permission = options.assume_yes;
  char prefix[PATH_CAPACITY];
  for (;;) {
    p = next_path_separator(p, file_type);
    if (p == nullptr) return;
    size_t length = size_t(p - path);
    if (length >= sizeof prefix) length = sizeof prefix - 1;
    memcpy(prefix, path, length);
    prefix[length] = '\0';

    PathStatus status;
    if (platform_path_status(prefix, base_length, &status)) {
      // A file, or below the target directory a link, is in the way.
      if (status.kind != PathStatus::Kind::kDirectory) {
        console_print("Can't make directory %s\n", path);
        return;
      }
    } else {
      if (!create_permission) {
        console_print("%s, Create this directory? ", path);
        create_permission = query_yes_no();
        if (!create_permission) return;
      }
      if (!platform_make_directory(prefix, base_length)) {
        console_print("Can't make directory %s\n", path);
        return;
      }
    }
    if (*p == '\0') return;
    p++;
  }
}
