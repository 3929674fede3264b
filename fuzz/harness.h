// What the fuzz targets share: the file the program reads, a guarded call
// that survives the program's fatal endings, and the reset of all run state.
//
// The program keeps its run in program-wide objects and ends every fatal
// condition through platform_exit.  A target installs an exit hook that
// long-jumps back here, does what the exit would have done (the clean-up
// registered with platform_at_exit, and writing what the program's output
// buffer holds), and puts every object back to its start value so that the
// next input starts from the same state as a fresh process.
#pragma once
#include <cstddef>
#include <cstdint>

// Once per process: standard output to /dev/null (set VAVEVA_FUZZ_VERBOSE=1
// to see the program's messages), standard input from /dev/null (a question
// meets the end of input and ends the run like Quit), no 5-second waits, the
// exit hook, the CRC table, and the in-memory file.
void harness_init();

// The path of the in-memory file ("/proc/self/fd/N"): a path with a '/', so
// the program takes it as its own path from argv[0].
const char* harness_file_path();

// Makes the file `offset` zero bytes followed by `data`.
void harness_set_file(const uint8_t* data, size_t size, size_t offset);

// Runs `body`; returns -1 when it returned, otherwise the status the program
// ended with.  Either way cleanup_at_exit has run afterwards (closing and
// deleting a half-written file) and the signal handlers the program installs
// are put back to the fuzzer's.
int harness_guarded(void (*body)());

// The output_path the program held when the last guarded run ended (before
// the clean-up): the file it was writing, or "" when none.
const char* harness_path_open_at_end();

// Every piece of run state back to its start value; closes the archive if a
// fatal ending left it open and frees the selection list.
void harness_reset_run_state();
