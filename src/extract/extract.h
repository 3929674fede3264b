// Extraction: an entry into a file or directory under the e and x commands,
// with the overwrite policy, the directories along the way and the output
// file the decoded bytes go to.
//
// Everything is made below the target directory (or the current one), and
// below it no symbolic link is followed (platform.h).
#pragma once
#include <cstdint>

#include "common/run_options.h"
#include "decode/data_pass.h"
#include "platform/platform.h"

enum class ExtractResult {
  kSkipped,                 // declined or garbled without a password: not counted
  kRefused,                 // could not be extracted (unsafe name, cannot open): an error
  kExtracted,               // written, and its data checked out
  kExtractedWithDataError,  // written, but its data failed the check: an error
};

// Extracts the current entry, or skips it with its message; the archive
// then stands at the next header.
ExtractResult extract_entry(const RunOptions& options);

// The exit's clean-up: closes and deletes the file left half written by a
// fatal error or a break (a directory entry's path is never deleted).  The
// path is recorded just before the file is opened and forgotten only when
// the file is finished, so any end in between deletes it.
void abandon_output();
// Writes what the output holds back: the console calls it before anything
// is shown and before a break is acted on, so a failed write is reported
// where it would be if nothing were held back.
void flush_output();
// No output file, nothing held (tests and fuzz targets run many runs).
void reset_extract_state();
// The path of the file being written, or "" (for fuzz targets, which check
// that nothing is left of it after a run ended early).
const char* output_in_progress();

// A name part that would leave the target directory: it begins with '\' or
// '/', starts with a drive, or has a ".." component.
bool is_unsafe_name(const char* name);

// ---- inside the extraction -------------------------------------------------------

// Whether the entry may be written at `path` (the first `base_length`
// characters are the target directory): applies n, f, u, c and y to what
// exists there, asks when it must, and has the missing directories made.
// False when the entry is skipped (its message printed, ending in ", ").
// `exists` and `status` tell what was at the path.
bool decide_overwrite(const RunOptions& options, const char* path, size_t base_length, bool* exists,
                      PathStatus* status);
void make_directories(const RunOptions& options, const char* path, size_t base_length, uint16_t file_type);

// Where the output file's bytes go.  They are held back and written in
// large pieces: one large write costs the system far less than one per
// window.  Text entries are translated on the way (each LF written as CR LF,
// the top bit cleared for entries from other systems).
const OutputSink* output_file_sink(int handle, bool text, bool mask_high_bits);
// Nothing held, no file.
void reset_output_file();
