#include "harness.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"
#include "decode/bit_reader.h"
#include "decode/code_tables.h"
#include "decode/data_pass.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "listing/listing.h"
#include "platform/platform.h"

namespace {

int memory_file = -1;
char file_path[64];

char path_open_at_end[PATH_CAPACITY];

jmp_buf exit_jump;
int exit_status;

// The signals whose handling the program changes (platform_install_break_handler
// and platform_ignore_breaks); the fuzzer's own handlers are put back after
// every run so that it can still be stopped with Ctrl-C or a timeout.
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];
struct sigaction saved_actions[SIGNAL_COUNT];

[[noreturn]] void exit_hook(int status) {
  exit_status = status;
  longjmp(exit_jump, 1);
}

void redirect(int fd, int flags) {
  int null = open("/dev/null", flags);
  if (null < 0 || dup2(null, fd) < 0) abort();
  close(null);
}

}  // namespace

void harness_init() {
  static bool done = false;
  if (done) return;
  done = true;
  redirect(0, O_RDONLY);
  const char* verbose = getenv("VAVEVA_FUZZ_VERBOSE");
  if (verbose == nullptr || verbose[0] == '\0' || verbose[0] == '0') redirect(1, O_WRONLY);
  platform_set_waiting(false);
  platform_set_exit_hook(exit_hook);
  crc32_make_table();
  memory_file = memfd_create("vaveva-fuzz", MFD_CLOEXEC);
  if (memory_file < 0) {
    perror("memfd_create");
    abort();
  }
  snprintf(file_path, sizeof file_path, "/proc/self/fd/%d", memory_file);
}

const char* harness_file_path() { return file_path; }

const char* harness_path_open_at_end() { return path_open_at_end; }

void harness_set_file(const uint8_t* data, size_t size, size_t offset) {
  // Truncating to 0 first makes the prefix read as zeros again.
  if (ftruncate(memory_file, 0) != 0 || ftruncate(memory_file, off_t(offset + size)) != 0) abort();
  size_t done = 0;
  while (done < size) {
    ssize_t put = pwrite(memory_file, data + done, size - done, off_t(offset + done));
    if (put <= 0) abort();
    done += size_t(put);
  }
}

int harness_guarded(void (*body)()) {
  for (int i = 0; i < SIGNAL_COUNT; i++) sigaction(SIGNALS[i], nullptr, &saved_actions[i]);
  int status = -1;
  if (setjmp(exit_jump) == 0) {
    body();
  } else {
    status = exit_status;
  }
  memcpy(path_open_at_end, output_path, sizeof path_open_at_end);
  // What the exit would have run (the program registers it with
  // platform_at_exit; a run that returns normally reaches it through
  // platform_exit in main).
  cleanup_at_exit();
  console_flush();
  for (int i = 0; i < SIGNAL_COUNT; i++) sigaction(SIGNALS[i], &saved_actions[i], nullptr);
  // A real break arrived during the run: the program has taken it (or would
  // at its next delivery point); hand it on to the fuzzer, which stops.
  if (platform_break_pending()) raise(SIGINT);
  return status;
}

void harness_reset_run_state() {
  if (output_stream >= 0) platform_close(output_stream);
  output_stream = -1;
  output_path[0] = '\0';
  output_is_text = false;
  if (archive_stream.handle >= 0) archive_close();
  archive_stream = ArchiveStream{-1, 0, 0, 0, archive_buffer};

  for (int i = 0; i < spec_count; i++) free(spec_list[i]);
  memset(spec_list, 0, sizeof spec_list);
  spec_count = 0;
  options = RunOptions{};
  options.target_directory = "";
  options.garble_password = "";

  error_count = 0;
  files_done = 0;
  total_original = 0;
  total_compressed = 0;

  header = ArchiveHeader{};
  header.bare_name = header.stored_name;
  memset(header_buffer, 0, sizeof header_buffer);
  own_path[0] = '\0';
  program_base_name = own_path;

  // The decoder's state is not reset between entries by the program (every
  // entry rebuilds its tables before use); clearing it here keeps a finding
  // reproducible from its input alone.
  memset(window, 0, sizeof window);
  memset(c_lengths, 0, sizeof c_lengths);
  memset(c_lookup, 0, sizeof c_lookup);
  memset(pt_lengths, 0, sizeof pt_lengths);
  memset(pt_lookup, 0, sizeof pt_lookup);
  memset(tree_left, 0, sizeof tree_left);
  memset(tree_right, 0, sizeof tree_right);
  reader = BitReader{};
  block_remaining = 0;
  password_cursor = "";
  progress_total = 0;
  crc_register = 0;
}
