// End to end: finding the archive in the program file, reading and verifying
// every header, and the header faults that stop a run.  Each test runs the
// built program on a self-extracting file and compares the exact output.
#include <gtest/gtest.h>

#include <functional>

#include "support/expected_text.h"
#include "support/sfx_rig.h"

namespace {

using rig::ended_with;

const uint32_t kArchiveTime = dos_date_time(1994, 2, 3, 8, 5, 14);
const char kCantRead[] = "\nCan't read file!  Damaged file?\n";
const char kBadHeader[] = "\nBad archive header\n";
const char kHeaderDataError[] = "\nHeader data error\n";

using rig::dated_entry;
using rig::kBriefTitle;
using rig::kEntryTime;
using rig::kVerboseTitle;
using rig::stored_row;
using rig::stored_totals;

class Spine : public rig::SfxTest {
 protected:
  // The lines every run prints once the main header has been read.
  std::string archive_lines(const std::string& date = "1994-02-03 08:05:14", const std::string& comment = "") const {
    return rig::banner("setup.sfx") + processing_line() + "Archive date      : " + date + "\n" + comment;
  }
  std::string before_archive() const { return rig::banner("setup.sfx") + processing_line(); }
};

// A main header, two plain entries, and the end: the shape most fault tests
// damage in one place.
struct SmallArchive {
  ArchiveWriter writer;
  HeaderLayout main, first, second;
  size_t end = 0;
  SmallArchive() {
    main = writer.add_main_header(main_header_fields("SETUP.VAK", "", kArchiveTime));
    ArchiveEntry one = dated_entry("ONE.TXT", "first entry\n");
    one.header.extended.push_back({rig::text_bytes("0123456789"), {}, {}});
    first = writer.add_entry(one);
    second = writer.add_entry(dated_entry("TWO.TXT", "second\n"));
    end = writer.add_end_of_archive();
  }
  ByteVector bytes() const { return writer.bytes(); }
};

// ---- a well-formed archive, read through ---------------------------------------

TEST_F(Spine, SeveralEntriesRunToTheCountLine) {
  HeaderFields main = main_header_fields("SETUP.VAK", "Welcome\x01\x1b[1m to\tthe\rsetup\x7f\n", kArchiveTime);
  main.header_flags = FLAG_SECURED;  // read like any other main header
  main.file_crc = 0x00001234;        // the security envelope's position
  ArchiveWriter writer;
  writer.add_main_header(main);

  ArchiveEntry readme = dated_entry("README.TXT", "read me\n");
  readme.header.extended.push_back({rig::text_bytes("0123456789"), {}, {}});
  readme.header.extended.push_back({rig::text_bytes("xyz"), {}, 0xBADC0DE5});  // never checked
  writer.add_entry(readme);

  ArchiveEntry guide = dated_entry("DOCS/SUB/GUIDE.TXT", "guide\n");
  guide.header.header_flags = FLAG_SLASH_PATHS;
  guide.header.comment = "see a/b";  // a comment's '/' stays
  writer.add_entry(guide);

  // From host 2 the name and comment are masked to 7 bits: 0xE9 becomes
  // 'i', 0x80 becomes NUL and ends the name.
  ArchiveEntry unix_entry = dated_entry("CAF\xE9\x80TAIL.BIN", "unix\n");
  unix_entry.header.host_os = HOST_UNIX;
  unix_entry.header.comment = "\xC3\xA9t\xE9\n";
  writer.add_entry(unix_entry);

  // 600 characters: the first 511 are kept.
  const std::string long_name = "DIR\\" + std::string(596, 'N');
  writer.add_entry(dated_entry(long_name, "long\n"));
  writer.add_end_of_archive();
  write_sfx(writer.bytes());

  const std::string stored_long = "DIR\\" + std::string(507, 'N');
  const std::string archive = archive_lines("1994-02-03 08:05:14", "Welcome??[1m to\tthe\rsetup\x7f\n");
  EXPECT_TRUE(ended_with(run({"-t", "-i"}), 0,
                         archive +
                             "Testing README.TXT\n"
                             "         8 bytes, OK   \n"
                             "Testing DOCS\\SUB\\GUIDE.TXT\n"
                             "         6 bytes, OK   \n"
                             "Testing CAFi\n"
                             "         5 bytes, OK   \n"
                             "Testing " + stored_long + "\n"
                             "         5 bytes, OK   \n"
                             "     4 file(s)\n"));

  auto crc = [](const std::string& s) { return crc32_of_bytes(rig::text_bytes(s)); };
  EXPECT_TRUE(ended_with(run({"-v"}), 0,
                         archive + kVerboseTitle +
                             "README.TXT  \n"
                             " 6  MS-DOS   " + stored_row(8, crc("read me\n"), "A--W", "B 0 ") +
                             "DOCS\\SUB\\GUIDE.TXT\n"
                             "see a/b"
                             " 6  MS-DOS   " + stored_row(6, crc("guide\n"), "A--W", "B+0 ") +
                             "CAFi        \n"
                             "C)ti\n"
                             " 6  UNIX     " + stored_row(5, crc("unix\n"), "", "B 0 ") +
                             stored_long + "\n"
                             " 6  MS-DOS   " + stored_row(5, crc("long\n"), "A--W", "B+0 ") +
                             stored_totals(4, 24)));

  // The a switch shows the archive comment as stored.
  EXPECT_TRUE(ended_with(run({"-t", "-i", "-a", "NONE"}), 0,
                         archive_lines("1994-02-03 08:05:14", "Welcome\x01\x1b[1m to\tthe\rsetup\x7f\n") +
                             "     0 file(s)\n"));
}

TEST_F(Spine, ArchiveWithoutEntries) {
  ArchiveWriter writer;
  writer.add_main_header(main_header_fields("EMPTY.VAK", "", dos_date_time(2107, 12, 31, 23, 59, 58)));
  writer.add_end_of_archive();
  // Nothing behind the end-of-archive header is read.
  writer.add_raw(rig::text_bytes("trailing junk"));
  write_sfx(writer.bytes());
  EXPECT_TRUE(ended_with(run({"-l"}), 0, archive_lines("2107-12-31 23:59:58") + "     0 file(s)\n"));
}

// Limits the reader accepts: a basic header of exactly 2600 bytes, an
// extended header whose size + 4 wraps at 16 bits, bare-name positions at and
// past the name's end, a 2500-character comment (cut to 2047).
TEST_F(Spine, HeaderLimitsThatAreRead) {
  ArchiveWriter writer;
  writer.add_main_header(main_header_fields("SETUP.VAK", "", kArchiveTime));

  ArchiveEntry biggest = dated_entry("BIG.TXT", "b\n");
  biggest.header.comment = std::string(2600 - 30 - 8 - 1, 'c');
  ASSERT_EQ(basic_header_bytes(biggest.header, biggest.data).size(), 2600u);
  biggest.header.comment.back() = '\n';
  writer.add_entry(biggest);

  // Size word 0xFFFD: the reader skips (0xFFFD + 4) mod 65536 = 1 byte, then
  // reads the list's terminating 0 word.
  ArchiveEntry wrapped = dated_entry("WRAP.TXT", "w\n");
  HeaderLayout at = writer.add_entry(wrapped);
  ByteVector bytes = writer.bytes();
  bytes.resize(at.extended_start);
  for (uint8_t b : ByteVector{0xFD, 0xFF, 0x77, 0x00, 0x00}) bytes.push_back(b);
  bytes.insert(bytes.end(), wrapped.data.begin(), wrapped.data.end());

  ArchiveWriter rest;
  ArchiveEntry at_end = dated_entry("AT\\END", "e\n");
  at_end.header.entry_position = 6;  // the name's length: empty bare name
  rest.add_entry(at_end);
  ArchiveEntry beyond = dated_entry("BEYOND", "y\n");
  beyond.header.entry_position = 300;
  rest.add_entry(beyond);
  ArchiveEntry long_comment = dated_entry("COMMENT.TXT", "k\n");
  long_comment.header.comment = std::string(2500, 'k');
  rest.add_entry(long_comment);
  rest.add_end_of_archive();
  bytes.insert(bytes.end(), rest.bytes().begin(), rest.bytes().end());
  write_sfx(bytes);

  EXPECT_TRUE(ended_with(run({"-l"}), 0,
                         archive_lines() + kBriefTitle + "BIG.TXT      " +
                             stored_row(2, crc32_of_bytes(rig::text_bytes("b\n")), "A--W", "B 0 ") + "WRAP.TXT     " +
                             stored_row(2, crc32_of_bytes(rig::text_bytes("w\n")), "A--W", "B 0 ") + "             " +
                             stored_row(2, crc32_of_bytes(rig::text_bytes("e\n")), "A--W", "B+0 ") + "             " +
                             stored_row(2, crc32_of_bytes(rig::text_bytes("y\n")), "A--W", "B+0 ") + "COMMENT.TXT  " +
                             stored_row(2, crc32_of_bytes(rig::text_bytes("k\n")), "A--W", "B 0 ") + stored_totals(5, 10)));
  EXPECT_TRUE(ended_with(run({"-v", "COMMENT.TXT"}), 0,
                         archive_lines() + kVerboseTitle + "COMMENT.TXT \n" + std::string(2047, 'k') +
                             " 6  MS-DOS   " + stored_row(2, crc32_of_bytes(rig::text_bytes("k\n")), "A--W", "B 0 ") +
                             stored_totals(1, 2)));
}

// The own path names a file that cannot be opened: nothing is read.
TEST_F(Spine, OwnFileThatCannotBeOpened) {
  rig::RunRequest r = request({"-l"});
  r.sfx = dir.file("missing.sfx");
  EXPECT_TRUE(ended_with(rig::run_program(r), 1, rig::banner("missing.sfx") + "\nCan't open " + r.sfx + "\n"));
}

// ---- where the search finds the main header ----------------------------------------

struct SearchCase {
  const char* what;
  size_t archive_offset;  // where the real archive's main header starts
  // Bytes written from kDecoyOffset on, before the archive (may be empty).
  std::function<ByteVector(const ByteVector& archive)> decoy;
  bool found;
};

constexpr size_t kDecoyOffset = 14500;

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.what; }

class SpineSearch : public Spine, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SpineSearch, FindsTheMainHeader) {
  const SearchCase& c = GetParam();
  SmallArchive archive;
  ByteVector bytes = archive.bytes();
  size_t offset = c.archive_offset;
  if (c.decoy) {
    ByteVector decoy = c.decoy(bytes);
    ASSERT_LE(kDecoyOffset + decoy.size(), c.archive_offset);
    decoy.resize(c.archive_offset - kDecoyOffset, 0);
    decoy.insert(decoy.end(), bytes.begin(), bytes.end());
    bytes = decoy;
    offset = kDecoyOffset;
  }
  write_sfx(bytes, offset);
  if (c.found)
    EXPECT_TRUE(ended_with(run({"-l", "TWO.TXT"}), 0,
                           archive_lines() + kBriefTitle + "TWO.TXT      " +
                               stored_row(7, crc32_of_bytes(rig::text_bytes("second\n")), "A--W", "B 0 ") +
                               stored_totals(1, 7)));
  else
    EXPECT_TRUE(ended_with(run({"-l"}), 1, before_archive() + kBadHeader));
}

ByteVector oversized_candidate(const ByteVector&) {
  // A signature followed by a header size of 3000: passed over untested.
  return {0x60, 0xEA, 0xB8, 0x0B};
}

ByteVector candidate_with_bad_crc(const ByteVector&) {
  // A well-formed main header with one changed comment byte: it fails its
  // CRC.  Were it taken, its comment would show.
  HeaderFields main = main_header_fields("SETUP.VAK", "decoy", kArchiveTime);
  ByteVector header = header_bytes(main);
  header[4 + 30 + 10] = 'D';  // inside the comment "decoy"
  return header;
}

INSTANTIATE_TEST_SUITE_P(
    Window, SpineSearch,
    ::testing::Values(SearchCase{"at_window_start", 14000, nullptr, true},
                      SearchCase{"at_16000", 16000, nullptr, true},
                      SearchCase{"at_24999", 24999, nullptr, true},
                      SearchCase{"at_25000", 25000, nullptr, false},
                      SearchCase{"after_oversized_candidate", 20000, oversized_candidate, true},
                      SearchCase{"after_candidate_failing_crc", 20000, candidate_with_bad_crc, true},
                      SearchCase{"after_0x60_at_19999",
                                 20000,
                                 [](const ByteVector&) {
                                   ByteVector b(20000 - 1 - kDecoyOffset, 0);
                                   b.push_back(0x60);
                                   return b;
                                 },
                                 true}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.what); });

// ---- header faults ----------------------------------------------------------------------

// How a fault is made: the damaged archive bytes, and whether the main header
// is read before it (the archive lines are printed) .
struct FaultCase {
  const char* what;
  std::function<ByteVector(SmallArchive&)> damage;
  bool main_header_read;
  const char* message;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class SpineFault : public Spine, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SpineFault, EndsTheRunWithStatus1) {
  const FaultCase& c = GetParam();
  SmallArchive archive;
  write_sfx(c.damage(archive));
  // A selection that lists nothing keeps the output to the fault itself.
  EXPECT_TRUE(ended_with(run({"-l", "NOTHING"}), 1,
                         (c.main_header_read ? archive_lines() : before_archive()) + c.message));
}

ByteVector cut_at(SmallArchive& a, size_t size) {
  ByteVector b = a.bytes();
  b.resize(size);
  return b;
}

ByteVector flip(SmallArchive& a, size_t at) {
  ByteVector b = a.bytes();
  b[at] ^= 0x01;
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SpineFault,
    ::testing::Values(
        // Bad archive header
        FaultCase{"signature_in_wrong_order",
                  [](SmallArchive& a) {
                    ByteVector b = a.bytes();
                    std::swap(b[a.first.start], b[a.first.start + 1]);
                    return b;
                  },
                  true, kBadHeader},
        FaultCase{"header_size_2601",
                  [](SmallArchive& a) {
                    ByteVector b = a.bytes();
                    b[a.first.start + 2] = 2601 & 0xFF;
                    b[a.first.start + 3] = 2601 >> 8;
                    return b;
                  },
                  true, kBadHeader},
        FaultCase{"end_of_archive_header_in_place_of_main_header",
                  [](SmallArchive&) {
                    // The search accepts it (size 0, and 0 is the complement
                    // of the CRC of no bytes); the pass then refuses it.
                    return ByteVector{0x60, 0xEA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
                  },
                  false, kBadHeader},
        // Header data error: one changed byte anywhere in a basic header,
        // or in the stored CRC.
        FaultCase{"changed_first_header_size", [](SmallArchive& a) { return flip(a, a.first.basic_start); }, true,
                  kHeaderDataError},
        FaultCase{"changed_size_field", [](SmallArchive& a) { return flip(a, a.first.basic_start + 12); }, true,
                  kHeaderDataError},
        FaultCase{"changed_name_byte", [](SmallArchive& a) { return flip(a, a.first.basic_start + 31); }, true,
                  kHeaderDataError},
        FaultCase{"changed_comment_nul", [](SmallArchive& a) { return flip(a, a.first.crc_start - 1); }, true,
                  kHeaderDataError},
        FaultCase{"changed_stored_crc", [](SmallArchive& a) { return flip(a, a.second.crc_start + 3); }, true,
                  kHeaderDataError},
        // Can't read file: the file ends where a header is still being read.
        FaultCase{"cut_inside_main_header", [](SmallArchive& a) { return cut_at(a, a.main.basic_start + 10); },
                  false, kCantRead},
        FaultCase{"cut_inside_signature", [](SmallArchive& a) { return cut_at(a, a.first.start + 1); }, true,
                  kCantRead},
        FaultCase{"cut_inside_basic_header", [](SmallArchive& a) { return cut_at(a, a.first.basic_start + 20); },
                  true, kCantRead},
        FaultCase{"cut_inside_header_crc", [](SmallArchive& a) { return cut_at(a, a.first.crc_start + 2); }, true,
                  kCantRead},
        FaultCase{"cut_inside_extended_header", [](SmallArchive& a) { return cut_at(a, a.first.extended_start + 6); },
                  true, kCantRead},
        FaultCase{"cut_before_list_end", [](SmallArchive& a) { return cut_at(a, a.first.data_start - 1); }, true,
                  kCantRead},
        FaultCase{"cut_inside_skipped_data", [](SmallArchive& a) { return cut_at(a, a.first.data_start + 3); },
                  true, kCantRead},
        FaultCase{"cut_before_end_of_archive", [](SmallArchive& a) { return cut_at(a, a.end + 2); }, true,
                  kCantRead}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.what); });

// The file ends during the search: it is shorter than the window and holds
// no valid header.
TEST_F(Spine, FileEndsDuringTheSearch) {
  write_sfx({}, 20000);
  EXPECT_TRUE(ended_with(run({"-l"}), 1, before_archive() + kCantRead));
  // A candidate whose basic header reaches past the end of the file.
  write_sfx({0x60, 0xEA, 0x40, 0x00, 1, 2, 3}, 20000);
  EXPECT_TRUE(ended_with(run({"-l"}), 1, before_archive() + kCantRead));
}

// A basic header of 20 bytes with a CRC over exactly those: the fields the
// reader decodes from bytes 20 to 27 read as zeros, name and comment empty.
TEST_F(Spine, BasicHeaderShorterThanTheFixedPart) {
  ArchiveWriter writer;
  writer.add_main_header(main_header_fields("SETUP.VAK", "", kArchiveTime));
  ByteVector basic = {30, 6, 1, HOST_MSDOS, 0, 0, TYPE_BINARY, 0};
  for (uint32_t value : {kEntryTime, 5u, 5u})
    for (int i = 0; i < 4; i++) basic.push_back(uint8_t(value >> (8 * i)));
  ASSERT_EQ(basic.size(), 20u);
  ByteVector raw;
  for (uint8_t b : {0x60, 0xEA, 20, 0}) raw.push_back(b);
  for (uint8_t b : basic) raw.push_back(b);
  uint32_t crc = crc32_of_bytes(basic);
  for (int i = 0; i < 4; i++) raw.push_back(uint8_t(crc >> (8 * i)));
  for (uint8_t b : rig::text_bytes(std::string("\0\0data\n", 7))) raw.push_back(b);
  writer.add_raw(raw);
  writer.add_end_of_archive();
  write_sfx(writer.bytes());
  EXPECT_TRUE(ended_with(run({"-v"}), 0,
                         archive_lines() + kVerboseTitle + "            \n 6  MS-DOS   " +
                             stored_row(5, 0, "---W", "B 0 ") + stored_totals(1, 5)));
}

// Bytes the reader never checks: extended headers and their CRCs, and entry
// data (which only a test or an extraction reads).
TEST_F(Spine, UncheckedBytesDoNotStopTheListing) {
  SmallArchive a;
  ByteVector b = a.bytes();
  b[a.first.extended_start + 2] ^= 0xFF;   // an extended header's byte
  b[a.first.extended_start + 12] ^= 0xFF;  // its CRC
  b[a.second.data_start] ^= 0xFF;          // entry data
  write_sfx(b);
  EXPECT_TRUE(ended_with(run({"-l"}), 0,
                         archive_lines() + kBriefTitle + "ONE.TXT      " +
                             stored_row(12, crc32_of_bytes(rig::text_bytes("first entry\n")), "A--W", "B 0 ") +
                             "TWO.TXT      " + stored_row(7, crc32_of_bytes(rig::text_bytes("second\n")), "A--W", "B 0 ") +
                             stored_totals(2, 19)));
}

// ---- hostile headers: valid CRCs, fields that point outside the header -----------
// The reader must stay inside header_buffer, stored_name and comment; the
// sanitizer build shows any stray read or write.

struct HostileCase {
  const char* what;
  std::function<void(HeaderFields&)> make;
  const char* stored_name;  // as the verbose listing shows it (padded to 12)
  std::string comment;
  const char* brief_name;  // the brief listing's name column (13 characters)
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

class SpineHostile : public Spine, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(SpineHostile, IsReadWithinItsBuffers) {
  const HostileCase& c = GetParam();
  ArchiveWriter writer;
  writer.add_main_header(main_header_fields("SETUP.VAK", "", kArchiveTime));
  ArchiveEntry e = dated_entry("HOSTILE.TXT", "data\n");
  c.make(e.header);
  writer.add_entry(e);
  writer.add_entry(dated_entry("NEXT.TXT", "next\n"));
  writer.add_end_of_archive();
  write_sfx(writer.bytes());

  const uint32_t crc = crc32_of_bytes(rig::text_bytes("data\n"));
  const uint32_t next_crc = crc32_of_bytes(rig::text_bytes("next\n"));
  // The path mark: '+' for a position above 0 as a signed 16-bit number.
  const std::string marks = int16_t(e.header.entry_position.value_or(0)) > 0 ? "B+0 " : "B 0 ";
  EXPECT_TRUE(ended_with(run({"-v"}), 0,
                         archive_lines() + kVerboseTitle + c.stored_name + "\n" + c.comment + " 6  MS-DOS   " +
                             stored_row(5, crc, "A--W", marks) + "NEXT.TXT    \n 6  MS-DOS   " +
                             stored_row(5, next_crc, "A--W", "B 0 ") + stored_totals(2, 10)));
  EXPECT_TRUE(ended_with(run({"-l"}), 0,
                         archive_lines() + kBriefTitle + c.brief_name + stored_row(5, crc, "A--W", marks) +
                             "NEXT.TXT     " + stored_row(5, next_crc, "A--W", "B 0 ") + stored_totals(2, 10)));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SpineHostile,
    ::testing::Values(
        HostileCase{"first_header_size_beyond_basic_header",
                    [](HeaderFields& h) { h.first_header_size = 255; }, "            ", "", "             "},
        HostileCase{"first_header_size_inside_fixed_part",
                    // The name starts at byte 5 (method 0): empty; the
                    // comment at byte 6 (file_type 0): empty.
                    [](HeaderFields& h) { h.first_header_size = 5; }, "            ", "", "             "},
        HostileCase{"name_without_nul",
                    [](HeaderFields& h) {
                      h.name = "UNENDED";
                      h.comment = "";
                      h.terminate_name = false;
                      h.terminate_comment = false;
                    },
                    "UNENDED     ", "", "UNENDED      "},
        HostileCase{"comment_without_nul",
                    [](HeaderFields& h) {
                      h.comment = "open comment";
                      h.terminate_comment = false;
                    },
                    "HOSTILE.TXT ", "open comment", "HOSTILE.TXT  "},
        HostileCase{"entry_position_512", [](HeaderFields& h) { h.entry_position = 512; }, "HOSTILE.TXT ", "",
                    "             "},
        HostileCase{"entry_position_65535", [](HeaderFields& h) { h.entry_position = 0xFFFF; }, "HOSTILE.TXT ",
                    "", "             "}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.what); });

}  // namespace
