// What the fuzz targets share: the file the program reads, a guarded call
// that survives the program's fatal endings, the reset of all run state, and
// the reference decoder that every entry's data pass is held to.
//
// The program keeps its run in program-wide objects and ends every fatal
// condition through platform_exit.  A target installs an exit hook that
// long-jumps back here, does what the exit would have done (the clean-up
// registered with platform_at_exit, and writing what the program's output
// buffer holds), and puts every object back to its start value so that the
// next input starts from the same state as a fresh process.
//
// The targets link with --wrap for the data pass: each call first runs the
// same entry, from the same file position and the same window and tables,
// through the plain reference decoder, then the program's own pass, and the
// two must agree on how the entry ends, the CRC, where the archive stands
// afterwards, the data bytes left and the window they leave (and on the
// bytes handed on, where the target captures them).  A difference traps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Once per process: standard output to a memory file (its text is what the
// program printed in the last guarded run; set VAVEVA_FUZZ_VERBOSE=1 to
// have it copied to standard error), standard input from /dev/null (a
// question meets the end of input and ends the run like Quit), no 5-second
// waits, the exit hook, the CRC table, and the in-memory file.
void harness_init();

// The path of the in-memory file ("/proc/self/fd/N"): a path with a '/', so
// the program takes it as its own path from argv[0].
const char* harness_file_path();

// Makes the file `offset` zero bytes followed by `data`.
void harness_set_file(const uint8_t* data, size_t size, size_t offset);

// Runs `body`; returns -1 when it returned, otherwise the status the program
// ended with.  Either way cleanup_at_exit has run afterwards (closing and
// deleting a half-written file) and the signal handlers the program installs
// are put back to the fuzzer's.  A data pass that the fatal ending cut short
// is held to the reference here.
int harness_guarded(void (*body)());

// What the program printed during the last guarded run.
const std::string& harness_output();

// The output_path the program held when the last guarded run ended (before
// the clean-up): the file it was writing, or "" when none.
const char* harness_path_open_at_end();

// A handle for output_stream whose bytes the next data pass hands on are
// compared with the reference decoder's (translated as a text entry's are):
// the target sets output_stream to it before the pass.
int harness_captured_output_handle();

// Every piece of run state back to its start value (the reference decoder's
// too); closes the archive if a fatal ending left it open and frees the
// selection list.
void harness_reset_run_state();
