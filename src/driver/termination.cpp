// Clean endings: a half-written output file is closed and deleted at every
// exit, a break (Ctrl-C, SIGTERM, SIGHUP) ends the run with status 1, and
// quiet mode's redirection of standard output is undone.
#include "common/console.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "platform/platform.h"

namespace {

const RunOptions* run_options;

// The signal handler only records the break; this runs at the delivery
// points (console output, questions, once per entry).
void on_break() {
  platform_ignore_breaks();
  console_set_break_action(nullptr);
  console_print("\nBreak signaled!\n");
  platform_exit(1);
}

}  // namespace

void cleanup_at_exit() {
  abandon_output();
  if (run_options != nullptr && run_options->quiet_output) platform_stdout_restore();
}

void register_termination(const RunOptions* options) {
  run_options = options;
  // Once per process: tests and fuzz targets run vaveva_main many times.
  static bool registered = false;
  if (!registered) platform_at_exit(cleanup_at_exit);
  registered = true;
  platform_install_break_handler();
  console_set_break_action(on_break);
  console_set_before_output(flush_output);
}

void apply_quiet_output(RunOptions& options) {
  if (options.quiet_output && !options.assume_yes) options.quiet_output = false;
  if (options.quiet_output) platform_stdout_to_null();
}
