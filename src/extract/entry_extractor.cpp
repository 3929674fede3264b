// One entry into a file or directory under the e and x commands.
#include <cstring>

#include "archive/archive.h"
#include "common/console.h"
#include "decode/data_pass.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "platform/platform.h"

int output_stream = -1;
char output_path[PATH_CAPACITY];

bool output_is_text;

void set_file_time(const char* path, uint32_t date_time) { platform_set_file_time(path, date_time); }

void set_file_attributes(const char* path, uint16_t mode) {
  platform_set_attributes(path, uint16_t(mode & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE)));
}

bool is_unsafe_name(const char* name) {
  if (name[0] == '\\' || name[0] == '/') return true;
  if (name[0] != '\0' && name[1] == ':') return true;
  // Components end at either separator: a '/' left in a stored name is a
  // directory separator on this system too.
  const char* component = name;
  for (const char* p = name;; p++) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return true;
      if (*p == '\0') return false;
      component = p + 1;
    }
  }
}

int extract_entry() {
  if (skip_if_encrypted() != 0) return 0;

  const char* name = options.use_paths ? header.stored_name : header.bare_name;
  char path[PATH_CAPACITY];
  size_t target_length = strlen(options.target_directory);
  size_t name_length = strlen(name);
  if (target_length + name_length >= sizeof path) {
    // Too long for the program's path buffers: refused, and counted.
    char shown[PATH_CAPACITY];
    size_t from_target = target_length < sizeof shown - 1 ? target_length : sizeof shown - 1;
    memcpy(shown, options.target_directory, from_target);
    size_t from_name = sizeof shown - 1 - from_target;
    memcpy(shown + from_target, name, from_name);
    shown[sizeof shown - 1] = '\0';
    console_print("%-12s is too long, ", shown);
    skip_entry();
    error_count++;
    return 0;
  }
  memcpy(path, options.target_directory, target_length);
  memcpy(path + target_length, name, name_length + 1);

  if (is_unsafe_name(name)) {
    console_print("%-12s is an unsafe path, ", path);
    skip_entry();
    error_count++;
    return 0;
  }

  if (decide_overwrite(path) != 0) {
    skip_entry();
    return 0;
  }

  memcpy(output_path, path, sizeof path);
  if (header.file_type != TYPE_DIRECTORY) {
    // Types are opened by their low bit: binary ("wb") for 0 and 2, text
    // ("w", LF written as CR LF) for 1 and any other odd value.
    output_is_text = (header.file_type & 1) != 0;
    output_stream = platform_open_write(output_path);
    if (output_stream < 0) {
      output_path[0] = '\0';
      console_print("Can't open %s\n", path);
      skip_entry();
      error_count++;
      return 0;
    }
  }

  if (strcmp(header.stored_name, output_path) != 0)
    console_print("Extracting %-12s to %s", header.stored_name, output_path);
  else
    console_print("Extracting %s", header.stored_name);
  if (header.host_os != HOST_MSDOS && header.file_type == TYPE_BINARY)
    console_print(", Binary file from another OS!\n");
  else
    console_print("\n");
  console_print(header.method != 0 ? "Uncompressing " : "Unstoring     ");

  data_pass();

  if (header.file_type != TYPE_DIRECTORY) {
    int handle = output_stream;
    output_stream = -1;
    platform_close(handle);
  }
  // A directory's time is not set on this system, nor its attributes: its
  // path may even name a plain file, which a directory entry must not touch.
  if (header.file_type != TYPE_DIRECTORY) {
    set_file_time(output_path, header.time_stamp);
    if (header.host_os == HOST_MSDOS) set_file_attributes(output_path, header.file_mode);
  }
  output_path[0] = '\0';
  return 1;
}
