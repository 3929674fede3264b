// Commands, switches, the password, the target directory and the file
// specifications.
//
// A command is a switch letter like any other (-x, /l, -xy).  The first
// argument that begins with '-' or '/' fixes the switch character for the
// whole run; a doubled switch character ("--") ends the switches.
#include <cstddef>
#include <cstring>

#include "archive/archive_format.h"
#include "common/console.h"
#include "common/text.h"
#include "driver/driver.h"
#include "platform/platform.h"

namespace {

// Distinct upper-cased file specifications, in order of first appearance.
char* spec_list[MAX_FILE_ARGUMENTS];
int specs;

}  // namespace

static const char LETTERS[] = "ELTVXACFGINPQSUYZ";

// The flag of each letter of LETTERS, in the same order.  Offsets into
// `options`, not pointers: a table of pointers would be writable data with
// a relocation for each entry in the position-independent program.
static bool* letter_flag(RunOptions& options, int index) {
  static const uint8_t flag_offsets[] = {
      offsetof(RunOptions, command_e),       offsetof(RunOptions, command_l),
      offsetof(RunOptions, command_t),       offsetof(RunOptions, command_v),
      offsetof(RunOptions, command_x),       offsetof(RunOptions, show_ansi_comments),
      offsetof(RunOptions, skip_time_check), offsetof(RunOptions, freshen),
      offsetof(RunOptions, ungarble),        offsetof(RunOptions, no_indicator),
      offsetof(RunOptions, new_only),        offsetof(RunOptions, match_pathname),
      offsetof(RunOptions, quiet_output),    offsetof(RunOptions, skip_security),
      offsetof(RunOptions, update),          offsetof(RunOptions, assume_yes),
      offsetof(RunOptions, switch_z),
  };
  static_assert(sizeof flag_offsets == sizeof LETTERS - 1);
  return reinterpret_cast<bool*>(reinterpret_cast<char*>(&options) + flag_offsets[index]);
}

void print_banner(const char* program_base_name) {
  console_print("VAVEVA 2.41 - VAK Archive Self-Extractor. %s -? for help.\n", program_base_name);
  console_print("Copyright (c) the VAK authors. Free to use and to pass on.\n\n");
}

[[noreturn]] static void show_help() {
  print_banner(program_base_name());
  console_print(
      "Usage: VAVEVA [-command] [-switch(s)] [directory\\] [file(s)]\n"
      "\n"
      "Commands:\n"
      "e: Extract files            v: Verbosely list contents\n"
      "l: List contents            x: eXtract files with pathname (default)\n"
      "t: Test contents\n"
      "\n"
      "Switches:\n"
      "a: show ANSI comments       n: only New files\n"
      "c: skip time stamp Check    p: match with Pathname\n"
      "f: Freshen existing files   s: Skip security check\n"
      "g: unGarble with password   u: Update files\n"
      "i: no progress Indicator    y: assume Yes on queries\n"
      "\n"
      "For information about the self-extracting portion of this software, contact:\n"
      "the VAK project, through its issue tracker.\n");
  platform_exit(1);
}

static void parse_switch_argument(RunOptions& options, const char* s) {
  if (s[0] == s[1] && s[2] == '\0') {
    options.end_of_switches = true;
    return;
  }
  for (const char* p = s + 1; *p != '\0'; p++) {
    const char* found = strchr(LETTERS, upper(*p));
    if (found == nullptr || *p == '\0') show_help();
    int index = int(found - LETTERS);
    *letter_flag(options, index) = true;
    if (LETTERS[index] == 'G' && p[1] != '\0') {
      options.garble_password = p + 1;
      return;
    }
  }
}

// Arguments that are not switches take the DOS separator: out/ names the
// same target directory as OUT\ does.
static void to_dos_separators(char* text) {
  for (; *text != '\0'; text++)
    if (*text == '/') *text = '\\';
}

void read_arguments(RunOptions& options, int argc, char** argv) {
  char switch_char = '\0';
  for (int i = 1; i < argc; i++) {
    char* s = argv[i];
    if (!options.end_of_switches) {
      if (switch_char == '\0' && (s[0] == '-' || s[0] == '/')) {
        switch_char = s[0];
        parse_switch_argument(options, s);
        continue;
      }
      if (switch_char != '\0' && s[0] == switch_char) {
        parse_switch_argument(options, s);
        continue;
      }
    }
    to_dos_separators(s);
    size_t length = strlen(s);
    if (options.file_argument_count == 0 && options.target_directory[0] == '\0' && length > 0 &&
        (s[length - 1] == '\\' || s[length - 1] == ':')) {
      options.target_directory = s;
      continue;
    }
    if (options.file_argument_count == MAX_FILE_ARGUMENTS) report_fatal("Too many arguments");
    options.file_arguments[options.file_argument_count++] = s;
  }
}

void resolve_command(RunOptions& o) {
  using Mode = RunOptions::Mode;
  o.run_mode = Mode::kExtract;
  o.verbose_listing = o.use_paths = o.skip_confirmation = false;
  if (o.command_l) {
    o.run_mode = Mode::kList;
  } else if (o.command_v) {
    o.run_mode = Mode::kList;
    o.verbose_listing = true;
  } else if (o.command_t) {
    o.run_mode = Mode::kTest;
  } else if (o.command_e) {
    o.skip_confirmation = true;
  } else if (o.command_x) {
    o.use_paths = true;
    o.skip_confirmation = true;
  } else {
    o.use_paths = true;
  }
}

static void add_spec(const char* text) {
  for (int i = 0; i < specs; i++)
    if (strcmp(spec_list[i], text) == 0) return;
  size_t size = strlen(text) + 1;
  char* copy = static_cast<char*>(platform_allocate(size));
  if (copy == nullptr) report_fatal("Out of memory");
  memcpy(copy, text, size);
  spec_list[specs++] = copy;
}

int spec_count() { return specs; }
const char* spec_at(int index) { return spec_list[index]; }
void reset_spec_list() {
  while (specs > 0) platform_release(spec_list[--specs]);
}

void build_spec_list(RunOptions& options) {
  if (options.file_argument_count == 0) {
    options.file_arguments[0] = "*.*";
    options.file_argument_count = 1;
  }
  // The target directory keeps the case it was typed in: on a case-sensitive
  // file system upper-casing it would name another directory.
  char work[PATH_CAPACITY];
  for (int i = 0; i < options.file_argument_count; i++) {
    // An argument longer than the work buffer is cut to 511 characters.
    strncpy(work, options.file_arguments[i], sizeof work - 1);
    work[sizeof work - 1] = '\0';
    upper_case(work);
    add_spec(work);
  }
}
