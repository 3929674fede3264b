// What the command line asked for: the command, the switches, the password,
// the target directory and the file arguments, with the command resolved.
// The driver fills one record before the archive is opened; every layer
// below receives it read-only, as an argument.
#pragma once

constexpr int MAX_FILE_ARGUMENTS = 64;

struct RunOptions {
  // Command letters seen.
  bool command_e, command_l, command_t, command_v, command_x;
  // Switch letters.
  bool show_ansi_comments;  // a
  bool skip_time_check;     // c
  bool freshen;             // f
  bool ungarble;            // g
  bool no_indicator;        // i
  bool new_only;            // n
  bool match_pathname;      // p
  bool quiet_output;        // q (only together with y)
  bool skip_security;       // s: recorded, changes nothing
  bool update;              // u
  bool assume_yes;          // y
  bool switch_z;            // z: accepted, read by nothing
  bool end_of_switches;     // a doubled switch character was seen
  const char* garble_password;   // the rest of a g argument, as typed
  const char* target_directory;  // empty unless given
  const char* file_arguments[MAX_FILE_ARGUMENTS];
  int file_argument_count;
  // Resolved command.
  enum class Mode : char { kExtract = 'E', kList = 'L', kTest = 'T' } run_mode;
  bool verbose_listing;
  bool use_paths;
  bool skip_confirmation;
};
