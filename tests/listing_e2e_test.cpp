// End to end: the l and v listings.  Each test writes entry headers with
// exactly the field values a listing shows and compares the whole output.
// A listing reads no entry data, so an entry's data is only as many filler
// bytes as its compressed_size says (the pass skips over them).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/expected_text.h"
#include "support/sfx_rig.h"

namespace {

using rig::ended_with;
using rig::kBriefTitle;
using rig::kEntryTime;
using rig::kVerboseTitle;

const uint32_t kArchiveTime = dos_date_time(1994, 2, 3, 8, 5, 14);

// An entry whose header carries the given sizes and CRC, dated kEntryTime,
// archive bit set, made under MS-DOS, stored.
ArchiveEntry listed_entry(const std::string& name, uint32_t original, uint32_t compressed, uint32_t crc) {
  ArchiveEntry e = stored_entry(name, ByteVector(compressed, 0xA5));
  e.header.time_stamp = kEntryTime;
  e.header.original_size = original;
  e.header.file_crc = crc;
  return e;
}

class Listing : public rig::SfxTest {
 protected:
  void write_archive(const std::vector<ArchiveEntry>& entries) {
    ArchiveWriter writer;
    writer.add_main_header(main_header_fields("LIST.VAK", "", kArchiveTime));
    for (const ArchiveEntry& e : entries) writer.add_entry(e);
    writer.add_end_of_archive();
    write_sfx(writer.bytes());
  }
  // Everything a run prints before the listing itself.
  std::string archive_lines() const {
    return rig::banner("setup.sfx") + processing_line() + "Archive date      : 1994-02-03 08:05:14\n";
  }
};

// ---- two whole listings ---------------------------------------------------------

// README.TXT and LONGFILENAME.DOC, between them every column and mark:
// sizes, ratios, dates, CRCs, attributes and TPMG marks, and the totals.
std::vector<ArchiveEntry> example_entries(const std::string& readme_name) {
  ArchiveEntry readme = listed_entry(readme_name, 1200, 530, 0x1A2B3C4D);
  readme.header.method = 1;
  readme.header.file_mode = ATTR_ARCHIVE;

  ArchiveEntry long_name = listed_entry("DOCS\\LONGFILENAME.DOC", 52480, 18007, 0x0F1E2D3C);
  long_name.header.time_stamp = dos_date_time(1994, 2, 3, 8, 5, 14);
  long_name.header.method = 3;
  long_name.header.file_type = TYPE_TEXT;
  long_name.header.header_flags = FLAG_GARBLED;
  long_name.header.file_mode = ATTR_ARCHIVE | ATTR_READ_ONLY;
  return {readme, long_name};
}

TEST_F(Listing, BriefExampleByteForByte) {
  write_archive(example_entries("README.TXT"));
  EXPECT_TRUE(ended_with(
      run({"-l"}), 0,
      archive_lines() +
          "Filename       Original Compressed Ratio DateTime modified CRC-32   Attr TPMG\n"
          "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n"
          "README.TXT         1200        530 0.442 93-06-15 10:20:30 1A2B3C4D A--W B 1 \n"
          "LONGFILENAME.DOC\n"
          "                  52480      18007 0.343 94-02-03 08:05:14 0F1E2D3C A--R T+3G\n"
          "------------ ---------- ---------- -----\n"
          "     2 files      53680      18537 0.345\n"));
}

TEST_F(Listing, VerboseExampleByteForByte) {
  std::vector<ArchiveEntry> entries = example_entries("DOCS\\README.TXT");
  entries.pop_back();
  write_archive(entries);
  EXPECT_TRUE(ended_with(
      run({"-v"}), 0,
      archive_lines() +
          "Pathname/Comment\n"
          "Rev Host OS    Original Compressed Ratio DateTime modified CRC-32   Attr TPMG\n"
          "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n"
          "DOCS\\README.TXT\n"
          " 6  MS-DOS         1200        530 0.442 93-06-15 10:20:30 1A2B3C4D A--W B+1 \n"
          "------------ ---------- ---------- -----\n"
          "     1 files       1200        530 0.442\n"));
}

// ---- edge cases ------------------------------------------------------------------

TEST_F(Listing, NothingSelectedGivesNoTitleAndTheCountLine) {
  write_archive(example_entries("README.TXT"));
  for (const char* command : {"-l", "-v"}) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(ended_with(run({command, "NONE.X"}), 0, archive_lines() + "     0 file(s)\n"));
  }
}

// One entry per case, changed from a plain 1000-byte entry; the brief row and
// the totals line it gives.
struct RowCase {
  const char* what;
  std::function<void(ArchiveEntry&)> change;
  std::string row;
  std::string totals;
};

TEST_F(Listing, BriefRows) {
  const std::string one_file = "     1 files       1000       1000 1.000\n";
  const RowCase cases[] = {
      {"equal sizes", [](ArchiveEntry&) {},
       "FILE.BIN           1000       1000 1.000 93-06-15 10:20:30 12345678 A--W B 0 \n", one_file},
      {"empty original: 0.000 whatever was stored",
       [](ArchiveEntry& e) {
         e = listed_entry("FILE.BIN", 0, 7, 0x12345678);
       },
       "FILE.BIN              0          7 0.000 93-06-15 10:20:30 12345678 A--W B 0 \n",
       "     1 files          0          7 0.000\n"},
      {"100 against 1 is 100000 thousandths, shown modulo 65536",
       [](ArchiveEntry& e) {
         e = listed_entry("FILE.BIN", 1, 100, 0x12345678);
       },
       "FILE.BIN              1        100 34.464 93-06-15 10:20:30 12345678 A--W B 0 \n",
       "     1 files          1        100 34.464\n"},
      {"12-character bare name stays on the line",
       [](ArchiveEntry& e) {
         e.header.name = "ABCDEFGH.TXT";
       },
       "ABCDEFGH.TXT       1000       1000 1.000 93-06-15 10:20:30 12345678 A--W B 0 \n", one_file},
      {"13-character bare name: a line of its own, then 13 blanks",
       [](ArchiveEntry& e) {
         e.header.name = "ABCDEFGHI.TXT";
       },
       "ABCDEFGHI.TXT\n"
       "                   1000       1000 1.000 93-06-15 10:20:30 12345678 A--W B 0 \n",
       one_file},
      {"the brief row shows the bare name; a path gives '+'",
       [](ArchiveEntry& e) {
         e.header.name = "SOME\\DIR\\ABCDEFGH.TXT";
       },
       "ABCDEFGH.TXT       1000       1000 1.000 93-06-15 10:20:30 12345678 A--W B+0 \n", one_file},
      {"entry_position 5 on a name without a separator still gives '+'",
       [](ArchiveEntry& e) {
         e.header.name = "ABCDEFGH.TXT";
         e.header.entry_position = 5;
       },
       "FGH.TXT            1000       1000 1.000 93-06-15 10:20:30 12345678 A--W B+0 \n", one_file},
      {"entry_position 0x8000 is negative: ' ' and an empty bare name",
       [](ArchiveEntry& e) {
         e.header.entry_position = 0x8000;
       },
       "                   1000       1000 1.000 93-06-15 10:20:30 12345678 A--W B 0 \n", one_file},
      {"host 2: blank Attr column whatever file_mode says",
       [](ArchiveEntry& e) {
         e.header.host_os = HOST_UNIX;
         e.header.file_mode = 0x27;
       },
       "FILE.BIN           1000       1000 1.000 93-06-15 10:20:30 12345678      B 0 \n", one_file},
      {"month field 13 is shown as it is",
       [](ArchiveEntry& e) {
         e.header.time_stamp = dos_date_time(2001, 13, 31, 23, 59, 58);
       },
       "FILE.BIN           1000       1000 1.000 01-13-31 23:59:58 12345678 A--W B 0 \n", one_file},
      {"text type, method 255, garbled, CRC in upper case with leading zeros",
       [](ArchiveEntry& e) {
         e.header.file_type = TYPE_TEXT;
         e.header.method = 255;
         e.header.header_flags = FLAG_GARBLED;
         e.header.file_crc = 0x00ABCDEF;
       },
       "FILE.BIN           1000       1000 1.000 93-06-15 10:20:30 00ABCDEF A--W T 255G\n", one_file},
      {"directory type",
       [](ArchiveEntry& e) {
         e = listed_entry("SUB\\", 0, 0, 0);
         e.header.file_type = TYPE_DIRECTORY;
         e.header.file_mode = ATTR_DIRECTORY;
       },
       "                      0          0 0.000 93-06-15 10:20:30 00000000 ---W D+0 \n",
       "     1 files          0          0 0.000\n"},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveEntry e = listed_entry("FILE.BIN", 1000, 1000, 0x12345678);
    c.change(e);
    write_archive({e});
    EXPECT_TRUE(ended_with(run({"-l"}), 0,
                           archive_lines() + kBriefTitle + c.row + "------------ ---------- ---------- -----\n" +
                               c.totals));
  }
}

// Only the archive, system, hidden and read-only bits show; R replaces W.
TEST_F(Listing, AttributesFromTheDosBits) {
  const struct {
    uint16_t mode;
    const char* text;
  } cases[] = {
      {0x00, "---W"}, {0x20, "A--W"}, {0x21, "A--R"}, {0x27, "ASHR"}, {0x10, "---W"},
      {0x04, "-S-W"}, {0x02, "--HW"}, {0x01, "---R"}, {0xFFD8, "---W"}, {0xFFFF, "ASHR"},
  };
  std::vector<ArchiveEntry> entries;
  std::string rows;
  for (const auto& c : cases) {
    char name[16];
    snprintf(name, sizeof name, "M%04X.BIN", unsigned(c.mode));
    ArchiveEntry e = listed_entry(name, 10, 10, 0xCAFE0001);
    e.header.file_mode = c.mode;
    entries.push_back(e);
    rows += rig::brief_name(name) + "        10         10 1.000 93-06-15 10:20:30 CAFE0001 " + c.text + " B 0 \n";
  }
  write_archive(entries);
  EXPECT_TRUE(ended_with(run({"-l"}), 0,
                         archive_lines() + kBriefTitle + rows +
                             "------------ ---------- ---------- -----\n"
                             "    10 files        100        100 1.000\n"));
}

// The verbose form: the whole stored path padded to 12, the comment as
// show_comment prints it (or as stored under -a), and version and host.
TEST_F(Listing, VerboseCommentsAndHosts) {
  ArchiveEntry dos = listed_entry("A.TXT", 10, 10, 0x0000000A);
  dos.header.comment = "Bell\x07 esc\x1b[1m tab\tcr\r del\x7f high\xE9\n";
  ArchiveEntry unix_entry = listed_entry("src/B.C", 20, 10, 0x0000000B);
  unix_entry.header.host_os = HOST_UNIX;
  unix_entry.header.header_flags = FLAG_SLASH_PATHS;
  unix_entry.header.archiver_version = 11;
  // No line end: the comment runs on into the version column.
  unix_entry.header.comment = "runs on";
  write_archive({dos, unix_entry});

  // Slashes in the stored path shown as '\\'; the name's case is kept.
  const std::string second =
      "src\\B.C     \n"
      "runs on11  UNIX             20         10 0.500 93-06-15 10:20:30 0000000B      B+0 \n"
      "------------ ---------- ---------- -----\n"
      "     2 files         30         20 0.667\n";
  const std::string first_row = " 6  MS-DOS           10         10 1.000 93-06-15 10:20:30 0000000A A--W B 0 \n";
  EXPECT_TRUE(ended_with(run({"-v"}), 0,
                         archive_lines() + kVerboseTitle + "A.TXT       \n" +
                             "Bell? esc?[1m tab\tcr\r del\x7f high\xE9\n" + first_row + second));
  EXPECT_TRUE(ended_with(run({"-v", "-a"}), 0,
                         archive_lines() + kVerboseTitle + "A.TXT       \n" +
                             "Bell\x07 esc\x1b[1m tab\tcr\r del\x7f high\xE9\n" + first_row + second));
}

// Values the listing has no name for.  type_marks has '?' at position 2 (the
// main header's type, never listed), and any other unknown type shows '?'
// too rather than passing for a directory; a host above 4 shows its number
// as HOST-n, in the eight places of the host column.
TEST_F(Listing, TypesAndHostsWithoutAName) {
  std::vector<ArchiveEntry> entries;
  const struct {
    const char* name;
    uint8_t file_type;
    uint8_t host_os;
    const char* host;
    const char* marks;
  } cases[] = {
      {"T2.BIN", 2, 0, " 6  MS-DOS   ", "A--W ? 0 "},
      {"T4.BIN", 4, 1, " 6  PRIMOS   ", "     ? 0 "},
      {"T255.BIN", 255, 3, " 6  AMIGA    ", "     ? 0 "},
      {"H4.BIN", 0, 4, " 6  MAC-OS   ", "     B 0 "},
      {"H5.BIN", 0, 5, " 6  HOST-5   ", "     B 0 "},
      {"H255.BIN", 1, 255, " 6  HOST-255 ", "     T 0 "},
  };
  std::string brief, verbose;
  for (const auto& c : cases) {
    ArchiveEntry e = listed_entry(c.name, 5, 5, 0x55);
    e.header.file_type = c.file_type;
    e.header.host_os = c.host_os;
    entries.push_back(e);
    const std::string numbers = "         5          5 1.000 93-06-15 10:20:30 00000055 " + std::string(c.marks) + "\n";
    brief += rig::brief_name(c.name) + numbers;
    verbose += std::string(c.name) + std::string(12 - strlen(c.name), ' ') + "\n" + c.host + numbers;
  }
  write_archive(entries);
  const std::string totals =
      "------------ ---------- ---------- -----\n"
      "     6 files         30         30 1.000\n";
  EXPECT_TRUE(ended_with(run({"-l"}), 0, archive_lines() + kBriefTitle + brief + totals));
  EXPECT_TRUE(ended_with(run({"-v"}), 0, archive_lines() + kVerboseTitle + verbose + totals));
}

// The totals are 64-bit sums: past 2^31 they neither wrap nor turn
// negative, and their ratio is the true one.  (Each entry's own line shows
// its 32-bit fields as they are.)
TEST_F(Listing, TotalsDoNotWrap) {
  struct Case {
    std::vector<ArchiveEntry> entries;
    std::string totals;
  };
  const Case cases[] = {
      {{listed_entry("BIG1.BIN", 2000000000, 10, 1), listed_entry("BIG2.BIN", 2000000000, 10, 2)},
       "     2 files 4000000000         20 0.000\n"},
      {{listed_entry("A", 0x7FFFFFFF, 0, 1), listed_entry("B", 0x7FFFFFFF, 0, 1), listed_entry("C", 0x7FFFFFFF, 0, 1)},
       "     3 files 6442450941          0 0.000\n"},
  };
  for (const Case& c : cases) {
    write_archive(c.entries);
    rig::RunResult result = run({"-l"});
    EXPECT_TRUE(result.exited && result.status == 0) << result.out;
    EXPECT_TRUE(result.out.ends_with("------------ ---------- ---------- -----\n" + c.totals)) << result.out;
  }
}

}  // namespace
