// One entry into a file or directory under the e and x commands.
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/dos_date_time.h"
#include "extract/extract.h"

namespace {

// The file being written and its path, for the exit's clean-up.
int output_stream = -1;
char output_path[PATH_CAPACITY];
size_t output_base_length;

}  // namespace

void abandon_output() {
  if (output_stream >= 0) {
    platform_close(output_stream);
    output_stream = -1;
  }
  if (output_path[0] != '\0') {
    platform_delete_file(output_path, output_base_length);
    output_path[0] = '\0';
  }
}

const char* output_in_progress() { return output_path; }

void reset_extract_state() {
  output_stream = -1;
  output_path[0] = '\0';
  reset_output_file();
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

ExtractResult extract_entry(const RunOptions& options) {
  if (skip_if_encrypted(options.ungarble)) return ExtractResult::kSkipped;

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
    return ExtractResult::kRefused;
  }
  memcpy(path, options.target_directory, target_length);
  memcpy(path + target_length, name, name_length + 1);

  if (is_unsafe_name(name)) {
    console_print("%-12s is an unsafe path, ", path);
    skip_entry();
    return ExtractResult::kRefused;
  }

  bool exists;
  PathStatus status;
  if (!decide_overwrite(options, path, target_length, &exists, &status)) {
    skip_entry();
    return ExtractResult::kSkipped;
  }

  memcpy(output_path, path, sizeof path);
  output_base_length = target_length;
  const OutputSink* sink = nullptr;
  if (header.file_type != TYPE_DIRECTORY) {
    // Only a plain file is written over, and never a read-only one (also
    // when the program runs as root); a link is never followed.
    bool writable = !exists || (status.kind == PathStatus::Kind::kFile && !status.read_only);
    output_stream = writable ? platform_create_file(path, target_length) : -1;
    if (output_stream < 0) {
      output_path[0] = '\0';
      console_print("Can't open %s\n", path);
      skip_entry();
      return ExtractResult::kRefused;
    }
    // Types are opened by their low bit: binary for 0 and 2, text (LF
    // written as CR LF) for 1 and any other odd value.
    sink = output_file_sink(output_stream, (header.file_type & 1) != 0,
                            header.file_type == TYPE_TEXT && header.host_os != HOST_MSDOS);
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

  bool intact = data_pass(options.garble_password, options.no_indicator, sink);

  // A directory's time and attributes are not set on this system; its path
  // may even name a plain file, which a directory entry must not touch.
  if (header.file_type != TYPE_DIRECTORY) {
    // The time, then the permission bits the entry carries (under the
    // umask), then the DOS attributes of an entry made under DOS: a
    // read-only entry keeps no write bit.
    int handle = output_stream;
    output_stream = -1;
    bool read_only = header.host_os == HOST_MSDOS && (header.file_mode & ATTR_READ_ONLY) != 0;
    platform_finish_file(handle, utc_seconds_of_dos_date_time(header.time_stamp), header.unix_mode, read_only);
  }
  output_path[0] = '\0';
  return intact ? ExtractResult::kExtracted : ExtractResult::kExtractedWithDataError;
}
