// Expected listing text for end-to-end tests: the titles and the number
// columns of stored entries, written out from the listing's column layout.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "pack/archive_writer.h"

namespace rig {

// The date-time every test entry carries, and how a listing shows it.
inline const uint32_t kEntryTime = dos_date_time(1993, 6, 15, 10, 20, 30);
inline const char kEntryTimeListed[] = "93-06-15 10:20:30";

inline const char kBriefTitle[] =
    "Filename       Original Compressed Ratio DateTime modified CRC-32   Attr TPMG\n"
    "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n";
inline const char kVerboseTitle[] =
    "Pathname/Comment\n"
    "Rev Host OS    Original Compressed Ratio DateTime modified CRC-32   Attr TPMG\n"
    "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n";

// The number columns of a listing line for a stored entry dated kEntryTime:
// sizes, ratio (1.000, or 0.000 when empty), date, CRC, attributes, TPMG.
inline std::string stored_row(uint32_t size, uint32_t crc, const std::string& attributes, const std::string& marks) {
  char line[128];
  snprintf(line, sizeof line, "%10u %10u %s %s %08X %4s %s\n", size, size, size == 0 ? "0.000" : "1.000",
           kEntryTimeListed, crc, attributes.c_str(), marks.c_str());
  return line;
}

// The two closing lines of a listing of stored entries.
inline std::string stored_totals(int files, uint32_t size) {
  char line[128];
  snprintf(line, sizeof line, "------------ ---------- ---------- -----\n %5d files %10u %10u %s\n", files, size, size,
           size == 0 ? "0.000" : "1.000");
  return line;
}

// The brief listing's name column: the bare name padded to 12 and a blank,
// or a long name on a line of its own.
inline std::string brief_name(const std::string& bare) {
  if (bare.size() > 12) return bare + "\n             ";
  return bare + std::string(12 - bare.size(), ' ') + " ";
}

inline ArchiveEntry dated_entry(const std::string& name, const std::string& content) {
  ArchiveEntry e = stored_entry(name, ByteVector(content.begin(), content.end()));
  e.header.time_stamp = kEntryTime;
  return e;
}

}  // namespace rig
