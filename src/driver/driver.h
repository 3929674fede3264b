// The driver: the run from main to its exit status.  It reads the command
// line into the run's options, makes the one pass over the archive and
// hands each entry to the listing, the test or the extraction, keeps the
// run's counters, and ends the run.  It owns the run's state that is not
// the archive's, the decoder's or the extraction's.
#pragma once
#include <cstdint>

#include "common/run_options.h"
#include "listing/listing.h"

// What the pass counts.  32 bits: a 16-bit count would wrap into a wrong
// figure, and 65,536 errors would end as a success.
struct RunCounters {
  int32_t files_done;   // entries listed, tested or extracted
  int32_t error_count;  // data errors and entries that could not be written
  ListingTotals totals;
};

// ---- the run -----------------------------------------------------------------------
int vaveva_main(int argc, char** argv);
// The program's own file (native, as long as the system allows) and the
// banner's name for it: the text after its last '/' or '\'.
const char* own_path();
const char* program_base_name();
// Every piece of run state back to its start value, as in a new process
// (tests and fuzz targets run many runs in one process).
void reset_run_state();

// ---- command line -------------------------------------------------------------------
// Fills `options`.  An unknown switch letter shows the help and ends the run
// (status 1); a 65th file argument ends it with "Too many arguments".
void read_arguments(RunOptions& options, int argc, char** argv);
void resolve_command(RunOptions& options);
void print_banner(const char* program_base_name);
// The distinct upper-cased file specifications, in order of first
// appearance ("*.*" without file arguments).
void build_spec_list(RunOptions& options);
int spec_count();
const char* spec_at(int index);
void reset_spec_list();

// ---- entry selection ---------------------------------------------------------------
// The current entry matches a specification.
bool select_entry(const RunOptions& options);
bool wildcard_match(const char* name, const char* pattern);

// ---- termination ---------------------------------------------------------------------
void register_termination(const RunOptions* options);
// What every exit runs (registered with platform_at_exit): the file left
// half written is closed and deleted, quiet mode's standard output given
// back.  Nothing is printed.
void cleanup_at_exit();
void apply_quiet_output(RunOptions& options);
