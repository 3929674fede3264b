// Whole runs of the program on an arbitrary archive, through vaveva_main.
//
// The input is the self-extracting file from offset 14000 on (where the
// archive search begins; the bytes before it are zeros and never read).
// Each input is run four times, as a user would: a verbose listing, a test
// with a password, an extraction with paths and a password into a scratch
// directory (-y), and an extraction of bare names without a password.  A
// fatal message is a normal ending; a crash, a sanitizer report or a leak
// is not.  A run that ends while a file is being written must leave no
// trace of that file: the target checks that nothing but a directory stands
// at the path the program was writing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "archive/archive_format.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "harness.h"

namespace {

std::string scratch;       // extraction target, emptied after every run
std::string target;        // scratch with a trailing '/'

int arg_count;
char* args[8];
char arg_text[8][600];

void set_args(std::initializer_list<const char*> list) {
  arg_count = 0;
  for (const char* a : list) {
    snprintf(arg_text[arg_count], sizeof arg_text[0], "%s", a);
    args[arg_count] = arg_text[arg_count];
    arg_count++;
  }
  args[arg_count] = nullptr;
}

void run_main() { vaveva_main(arg_count, args); }

void run(std::initializer_list<const char*> list) {
  harness_reset_run_state();
  set_args(list);
  harness_guarded(run_main);
  std::string path = harness_path_open_at_end();
  if (path.empty()) return;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::error_code ec;
  auto status = std::filesystem::symlink_status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    fprintf(stderr, "half-written file left behind: %s\n", path.c_str());
    __builtin_trap();
  }
}

void empty_scratch() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scratch, ec))
    std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness_init();
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vaveva-fuzz-XXXXXX";
  std::string buffer = pattern;
  if (mkdtemp(buffer.data()) == nullptr) {
    perror("mkdtemp");
    abort();
  }
  scratch = buffer;
  target = scratch + "/";
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness_set_file(data, size, SEARCH_START);
  const char* self = harness_file_path();
  run({self, "-v"});
  run({self, "-t", "-gFuzz"});
  run({self, "-x", "-y", "-gFuzz", target.c_str()});
  empty_scratch();
  run({self, "-e", "-y", target.c_str()});
  empty_scratch();
  harness_reset_run_state();
  return 0;
}
