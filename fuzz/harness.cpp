#include "harness.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"
#include "decode/bit_reader.h"
#include "decode/code_tables.h"
#include "decode/data_pass.h"
#include "decode/window_decoder.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "listing/listing.h"
#include "platform/platform.h"
#include "reference/reference_decoder.h"

namespace {

int memory_file = -1;
char file_path[64];
std::vector<uint8_t> file_bytes;  // what the in-memory file holds

int stdout_file = -1;  // standard output, a memory file
std::string output_text;
bool verbose;

int captured_output = -1;  // the memory file behind harness_captured_output_handle
bool capture_next_pass;

reference::Decoder twin;

// The data pass under way, and what the reference made of its entry.
struct PendingPass {
  bool active = false;
  bool capture = false;   // its output goes to the captured memory file
  bool text = false;      // written as a text entry
  bool mask = false;      // with the top bits cleared
  reference::Result expected;
};
PendingPass pending;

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

int new_memory_file(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) {
    perror("memfd_create");
    abort();
  }
  return fd;
}

std::vector<uint8_t> contents_of(int fd) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (off_t at = 0;;) {
    ssize_t got = pread(fd, chunk, sizeof chunk, at);
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    at += got;
  }
  return bytes;
}

[[noreturn]] void mismatch(const char* what) {
  fprintf(stderr, "the program and the reference decoder differ: %s\n", what);
  __builtin_trap();
}

// What the file of a captured pass must hold: the bytes handed on, as the
// output writes them.
std::vector<uint8_t> as_written(const std::vector<uint8_t>& bytes) {
  if (!pending.text) return bytes;
  std::vector<uint8_t> out;
  for (uint8_t b : bytes) {
    if (pending.mask) b &= 0x7F;
    if (b == '\n') out.push_back('\r');
    out.push_back(b);
  }
  return out;
}

void compare_output() {
  if (!pending.capture) return;
  std::vector<uint8_t> written = contents_of(captured_output);
  std::vector<uint8_t> expected = as_written(pending.expected.output);
  if (written == expected) return;
  size_t k = 0;
  while (k < written.size() && k < expected.size() && written[k] == expected[k]) k++;
  fprintf(stderr, "written %zu bytes, reference %zu; first difference at %zu\n", written.size(), expected.size(), k);
  mismatch("the bytes handed on");
}

// The program's pass returned.
void compare_finished_pass() {
  const reference::Result& expected = pending.expected;
  if (expected.ending != reference::Ending::kDone) mismatch("only the reference ended the run");
  if (data_pass_crc() != expected.crc) mismatch("the CRC");
  if (archive_tell() != expected.position) mismatch("where the archive stands afterwards");
  if (archive_stream.data_left != expected.data_left) mismatch("the data bytes left");
  if (memcmp(window, twin.window(), WINDOW_SIZE) != 0) mismatch("the window left behind");
  compare_output();
}

// The program's pass ended the run with `message` (its last line).
void compare_failed_pass(const std::string& message) {
  const reference::Result& expected = pending.expected;
  bool bad_data = message.find("Bad file data") != std::string::npos;
  bool cant_read = message.find("Can't read file!  Damaged file?") != std::string::npos;
  if (!bad_data && !cant_read) return;  // a failed write or a break: nothing to hold it to
  if (bad_data && expected.ending != reference::Ending::kBadData) mismatch("only the program found bad data");
  if (cant_read && expected.ending != reference::Ending::kCantRead) mismatch("only the program met the file's end");
  compare_output();
}

}  // namespace

// The data pass, wrapped (the targets link with --wrap for its symbol,
// bool data_pass(const char*, bool, const OutputSink*)).
extern "C" bool __real__Z9data_passPKcbPK10OutputSink(const char* password, bool no_indicator,
                                                      const OutputSink* output);
extern "C" bool __wrap__Z9data_passPKcbPK10OutputSink(const char* password, bool no_indicator,
                                                      const OutputSink* output) {
  if (header.file_type == TYPE_DIRECTORY) {
    // Nothing is read and the window is not touched.
    return __real__Z9data_passPKcbPK10OutputSink(password, no_indicator, output);
  }
  reference::Entry entry;
  entry.method = header.method;
  entry.garbled = header.garbled;
  entry.password_modifier = header.password_modifier;
  entry.password = password;
  entry.compressed_size = archive_stream.data_left;
  entry.original_size = header.original_size;
  pending.expected = twin.decode(file_bytes.data(), file_bytes.size(), size_t(archive_tell()), entry);
  pending.capture = capture_next_pass;
  capture_next_pass = false;
  pending.text = (header.file_type & 1) != 0;
  pending.mask = header.file_type == TYPE_TEXT && header.host_os != HOST_MSDOS;
  pending.active = true;
  bool intact = __real__Z9data_passPKcbPK10OutputSink(password, no_indicator, output);
  pending.active = false;
  compare_finished_pass();
  return intact;
}

void harness_init() {
  static bool done = false;
  if (done) return;
  done = true;
  redirect(0, O_RDONLY);
  const char* verbose_setting = getenv("VAVEVA_FUZZ_VERBOSE");
  verbose = verbose_setting != nullptr && verbose_setting[0] != '\0' && verbose_setting[0] != '0';
  fflush(stdout);
  stdout_file = new_memory_file("vaveva-fuzz-stdout");
  if (dup2(stdout_file, 1) < 0) abort();
  captured_output = new_memory_file("vaveva-fuzz-output");
  // As the program does: held output is written before anything is shown.
  console_set_before_output(flush_output);
  platform_set_waiting(false);
  platform_set_exit_hook(exit_hook);
  crc32_make_table();
  memory_file = new_memory_file("vaveva-fuzz");
  snprintf(file_path, sizeof file_path, "/proc/self/fd/%d", memory_file);
}

const std::string& harness_output() { return output_text; }

int harness_captured_output_handle() {
  // The handle shares its file position with the dup handed out.
  if (ftruncate(captured_output, 0) != 0 || lseek(captured_output, 0, SEEK_SET) != 0) abort();
  capture_next_pass = true;
  // A handle of its own: the program closes what it writes to.
  return dup(captured_output);
}

const char* harness_file_path() { return file_path; }

const char* harness_path_open_at_end() { return path_open_at_end; }

void harness_set_file(const uint8_t* data, size_t size, size_t offset) {
  file_bytes.assign(offset, 0);
  file_bytes.insert(file_bytes.end(), data, data + size);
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
  console_flush();
  fflush(stdout);
  if (ftruncate(stdout_file, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) abort();
  int status = -1;
  if (setjmp(exit_jump) == 0) {
    body();
  } else {
    status = exit_status;
  }
  // The program's own output buffer first, then anything the C library holds.
  console_flush();
  fflush(stdout);
  std::vector<uint8_t> printed = contents_of(stdout_file);
  output_text.assign(printed.begin(), printed.end());
  if (verbose) fwrite(output_text.data(), 1, output_text.size(), stderr);
  if (pending.active) {
    pending.active = false;
    size_t end = output_text.find_last_not_of('\n');
    size_t start = end == std::string::npos ? 0 : output_text.rfind('\n', end);
    compare_failed_pass(output_text.substr(start == std::string::npos ? 0 : start + 1));
  }
  snprintf(path_open_at_end, sizeof path_open_at_end, "%s", output_in_progress());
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
  reset_run_state();
  // The reference starts where the program's decoder does, zeroed.
  twin.reset();
  pending = PendingPass{};
  capture_next_pass = false;
}
