// The inputs: files and folders named on the command line, folders walked
// recursively, each turned into the entry it becomes in the archive.
//
// Stored names are relative paths in DOS form, '\' between folders, built
// from the input as given (leading "./" and repeated '/' dropped) and, below
// a folder, from the names found in it.  A folder's entry comes before its
// contents, and a folder's contents are taken in byte order of their names,
// so the same tree always gives the same archive.  The input "." (or the
// folder given with --directory) stands for its contents, without an entry
// of its own.
//
// A name that cannot be stored unchanged is refused, never altered: one of
// more than 511 bytes (the program's name buffer), one holding '\' (it would
// read as a folder separator), one whose second byte is ':' (it would read as
// a drive, and the program refuses to extract it) and a path with a ".."
// component.  Bytes 0x80 to 0xFF are kept: under host 0 the program takes
// names byte for byte.  The one change made: an absolute input is stored
// without its leading '/' (with a notice), as the program would refuse to
// extract an absolute name.
//
// FIFOs, sockets and devices are left out with a warning; so, silently, is
// whatever an --exclude pattern matches (a folder with all it holds).
// Patterns are those of --text: one holding '/' is matched against the path
// (relative to --directory, as stored, with '/'), any other against the
// name alone.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

struct InputEntry {
  std::string native_path;  // where to read it
  std::string shown_path;   // as messages show it ('/' separators)
  std::string stored_name;  // DOS form
  bool is_directory = false;
  bool read_only = false;   // the owner-write bit is clear
  uint32_t mode = 0;        // st_mode as stat() gave it (of what a link points to)
  bool as_text = false;     // matched a --text pattern
  uint64_t size = 0;
  time_t modified = 0;
};

struct WalkSettings {
  std::string base_directory;  // --directory; empty: the current one
  std::vector<std::string> text_patterns;
  std::vector<std::string> exclude_patterns;
  // Files never to take in: the output file (left out with a note) and its
  // temporary file (left out silently).
  std::vector<std::pair<dev_t, ino_t>> excluded;
  std::vector<std::pair<dev_t, ino_t>> silently_excluded;
};

// Throws Failure for a --directory that is not a folder, an input that is
// missing or unreadable, given twice, or whose name cannot be stored.
std::vector<InputEntry> collect_inputs(const std::vector<std::string>& arguments, const WalkSettings& settings);

// The largest entry the program handles: it counts data sizes as signed
// 32-bit numbers.
constexpr uint64_t MAX_ENTRY_SIZE = 0x7FFFFFFF;
