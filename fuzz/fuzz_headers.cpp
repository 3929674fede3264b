// The archive search and the header reader on an arbitrary file.
//
// The input is the self-extracting file from offset 14000 on, where the
// search begins (the program never reads the bytes before it; they are
// zeros here).  The target finds the main header, then reads header after
// header to the end-of-archive header, skipping each entry's data, and puts
// each entry through what reads its decoded fields: entry selection, the
// unsafe-name check and both listings.
#include <cstdint>
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "harness.h"
#include "listing/listing.h"

namespace {

RunOptions options;

void read_all_headers() {
  if (!archive_open(harness_file_path())) __builtin_trap();
  find_archive_start();
  if (!read_header()) return;
  bool first = true;
  int32_t listed = 0;
  ListingTotals totals = {};
  while (read_header()) {
    if (first) {
      // One entry each way: the verbose block with its comment and the
      // brief line with the bare name.
      options.verbose_listing = !options.verbose_listing;
      first = false;
    }
    if (select_entry(options)) list_entry(options, listed++, totals);
    (void)is_unsafe_name(header.stored_name);
    (void)is_unsafe_name(header.bare_name);
    skip_entry_data();
  }
  if (listed > 0) list_totals(listed, totals);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness_init();
  harness_reset_run_state();
  // Specifications that exercise the bare-name match, a directory part and
  // the path-name match.
  static const char* const specs[] = {"*.*", "SUB\\*.TXT", "A?C.*", "..\\X\\*"};
  options = RunOptions{};
  options.target_directory = "";
  options.garble_password = "";
  for (const char* spec : specs) options.file_arguments[options.file_argument_count++] = spec;
  build_spec_list(options);
  options.match_pathname = size > 0 && (data[0] & 1) != 0;
  harness_set_file(data, size, SEARCH_START);
  harness_guarded(read_all_headers);
  harness_reset_run_state();
  return 0;
}
