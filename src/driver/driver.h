// The driver: run options, the selection list, the run's counters and the
// console services (fatal report, questions, break delivery).
#pragma once
#include <cstdint>

#include "archive/archive_format.h"

constexpr int MAX_FILE_ARGUMENTS = 64;
constexpr int ANSWER_CAPACITY = 40;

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
  char run_mode;  // 'E', 'L' or 'T'
  bool verbose_listing;
  bool use_paths;
  bool skip_confirmation;
};

extern RunOptions options;

// Distinct upper-cased file specifications, in order of first appearance.
extern char* spec_list[MAX_FILE_ARGUMENTS];
extern int spec_count;

// 32 bits: a 16-bit count would wrap into a wrong figure, and 65,536 errors
// would end as a success.
extern int32_t error_count;
extern int32_t files_done;

// ---- console services --------------------------------------------------------
// Prints "\n", the message and "\n", then ends the run with status 1.
[[noreturn]] void report_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 1 for Yes, 0 for No; Quit (and the end of input) ends the run with status 1.
int query_yes_no();
int read_console_line(char* buffer, int capacity);
void poll_console();

// ---- command line ---------------------------------------------------------------
void read_arguments(int argc, char** argv);
void parse_switch_argument(const char* argument);
[[noreturn]] void show_help();
void print_banner();
void resolve_command();
void build_spec_list();
void upper_case(char* text);
int find_spec(const char* text);
void add_spec(const char* text);

// ---- entry selection -----------------------------------------------------------
int select_entry();
void normalise_spec(char* work, const char* spec);
const char* strip_path_prefix(const char* path);
int path_part_length(const char* text);
int wildcard_match(const char* name, const char* pattern);

// ---- termination -----------------------------------------------------------------
void cleanup_at_exit();
void on_break();
void register_termination();
void apply_quiet_output();

// ---- run sequence -------------------------------------------------------------
void archive_pass(char run_mode);
int test_entry();
int vaveva_main(int argc, char** argv);
