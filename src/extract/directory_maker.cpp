// Creating the missing directories along an output path, after one question.
#include <cstring>

#include "common/console.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "platform/platform.h"

const char* next_path_separator(const char* p, uint16_t file_type) {
  if (*p == '\0') return nullptr;
  for (; *p != '\0'; p++)
    if (*p == '\\') return p;
  return file_type == TYPE_DIRECTORY ? p : nullptr;
}

void make_directories(const char* path, uint16_t file_type) {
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

    uint8_t attributes;
    if (platform_find_first(prefix, &attributes)) {
      if ((attributes & ATTR_DIRECTORY) == 0) {
        console_print("Can't make directory %s\n", path);
        return;
      }
    } else {
      if (!create_permission) {
        console_print("%s, Create this directory? ", path);
        create_permission = query_yes_no() != 0;
        if (!create_permission) return;
      }
      if (!platform_make_directory(prefix)) {
        console_print("Can't make directory %s\n", path);
        return;
      }
    }
    if (*p == '\0') return;
    p++;
  }
}
