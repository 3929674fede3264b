// End to end: extracting entries into files and directories.  The missing
// directories along an output path and their single question, the announce
// lines of e and x, text and binary output, date-times and attributes,
// directory entries, and a data error that leaves its file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "pack/encoder.h"
#include "support/reference_check.h"
#include "support/extract_fixture.h"

namespace {

using rig::count_line;
using rig::data_line;
using rig::ended_with;
using rig::errors_line;
using Tree = std::set<std::string>;

class Extract : public rig::ExtractTest {
 protected:
  void clear() const {
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename() != "setup.sfx") std::filesystem::remove_all(e.path());
  }
};

ArchiveEntry directory_entry(const std::string& name, uint16_t mode = ATTR_DIRECTORY) {
  ArchiveEntry e = rig::dated_entry(name, "");
  e.header.file_type = TYPE_DIRECTORY;
  e.header.file_mode = mode;
  return e;
}

std::string extracting(const std::string& stored, uint32_t size) {
  return "Extracting " + stored + "\n" + data_line(size);
}

// ---- missing directories ---------------------------------------------------------

// One question covers every missing directory along a path, is asked again
// for the next path, and shows the whole output path.
TEST_F(Extract, OneQuestionPerPath) {
  write_entries({rig::dated_entry("A\\B\\C\\F.TXT", "f\n"), rig::dated_entry("A\\B\\D\\G.TXT", "g\n")});
  const std::string both = head() + "A\\B\\C\\F.TXT, Create this directory? " + extracting("A\\B\\C\\F.TXT", 2) +
                           "A\\B\\D\\G.TXT, Create this directory? " + extracting("A\\B\\D\\G.TXT", 2) +
                           count_line(2);
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i"}, "y\nyes\n"), 0, both));
  const Tree all = {"A/", "A/B/", "A/B/C/", "A/B/C/F.TXT", "A/B/D/", "A/B/D/G.TXT"};
  EXPECT_EQ(left(), all);

  // With y nothing is asked.
  clear();
  EXPECT_TRUE(ended_with(run({"-x", "-i", "-y"}), 0,
                         head() + extracting("A\\B\\C\\F.TXT", 2) + extracting("A\\B\\D\\G.TXT", 2) + count_line(2)));
  EXPECT_EQ(left(), all);

  // A path whose directories partly exist asks once for the rest.
  clear();
  std::filesystem::create_directory(dir.file("A"));
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i"}, "y\ny\n"), 0, both));
  EXPECT_EQ(left(), all);
}

// No makes nothing; the file then cannot be opened, which is skipped and
// counted.  The next path asks again.
TEST_F(Extract, NoCreatesNothing) {
  write_entries({rig::dated_entry("A\\B\\C\\F.TXT", "f\n"), rig::dated_entry("A\\B\\D\\G.TXT", "g\n")});
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i"}, "n\ny\n"), 1,
                         head() + "A\\B\\C\\F.TXT, Create this directory? Can't open A\\B\\C\\F.TXT\n"
                                  "Skipped A\\B\\C\\F.TXT\n"
                                  "A\\B\\D\\G.TXT, Create this directory? " +
                             extracting("A\\B\\D\\G.TXT", 2) + count_line(1) + errors_line(1)));
  EXPECT_EQ(left(), (Tree{"A/", "A/B/", "A/B/D/", "A/B/D/G.TXT"}));
}

// Quit at the directory question ends the run; what was extracted stays.
TEST_F(Extract, QuitAtTheDirectoryQuestion) {
  write_entries({rig::dated_entry("FIRST.TXT", "1\n"), rig::dated_entry("A\\B\\F.TXT", "f\n")});
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i"}, "q\n"), 1,
                         head() + extracting("FIRST.TXT", 2) + "A\\B\\F.TXT, Create this directory? "));
  EXPECT_EQ(left(), Tree{"FIRST.TXT"});
}

// A file where a directory should be stops the walk with the whole path,
// also when no directory was made before it, and also under y.
TEST_F(Extract, FileInTheWay) {
  write_entries({rig::dated_entry("A\\B\\C\\F.TXT", "f\n")});
  const std::string refused = head() + "Can't make directory A\\B\\C\\F.TXT\nCan't open A\\B\\C\\F.TXT\n"
                                       "Skipped A\\B\\C\\F.TXT\n" + count_line(0) + errors_line(1);
  rig::write_file(dir.file("A"), "in the way", 0);
  EXPECT_TRUE(ended_with(run({"-x", "-i", "-y"}), 1, refused));
  EXPECT_EQ(left(), Tree{"A"});

  // Deeper: A exists, A\B is a file.
  clear();
  std::filesystem::create_directory(dir.file("A"));
  rig::write_file(dir.file("A/B"), "in the way", 0);
  EXPECT_TRUE(ended_with(run({"-x", "-i", "-y"}), 1, refused));
  EXPECT_EQ(left(), (Tree{"A/", "A/B"}));

  // Without y: no question, since nothing is missing before the file.
  clear();
  rig::write_file(dir.file("A"), "in the way", 0);
  EXPECT_TRUE(ended_with(run({"-x", "-i"}), 1, refused));
}

// A hidden directory (on this system, a dot directory) counts as existing:
// no question is asked.
TEST_F(Extract, HiddenDirectoryExists) {
  write_entries({rig::dated_entry(".HID\\F.TXT", "f\n")});
  std::filesystem::create_directory(dir.file(".HID"));
  // Standard input is empty: a question would end the run.
  EXPECT_TRUE(ended_with(run({"-x", "-i"}), 0, head() + extracting(".HID\\F.TXT", 2) + count_line(1)));
  EXPECT_EQ(rig::read_file(dir.file(".HID/F.TXT")), "f\n");
}

// The walk starts behind the path's root part: of a target directory
// ..\..\ only the first ..\ is passed over, so ..\.. is tested (and found),
// then ..\..\A is made.  A target directory that is missing is made too,
// after the same single question, and a drive-only prefix tests nothing.
TEST_F(Extract, WalksFromTheRoot) {
  std::filesystem::create_directories(dir.file("n1/n2/n3"));
  write_entries({rig::dated_entry("A\\F.TXT", "f\n")});
  rig::RunRequest r = request({"-x", "-i", "../../"});
  r.cwd = dir.file("n1/n2/n3");
  r.input = rig::Input::kBytes;
  r.input_bytes = "y\n";
  EXPECT_TRUE(ended_with(rig::run_program(r), 0,
                         head() + "..\\..\\A\\F.TXT, Create this directory? "
                                  "Extracting A\\F.TXT      to ..\\..\\A\\F.TXT\n" +
                             data_line(2) + count_line(1)));
  EXPECT_EQ(rig::read_file(dir.file("n1/A/F.TXT")), "f\n");
  EXPECT_EQ(rig::tree(dir.file("n1")), (Tree{"A/", "A/F.TXT", "n2/", "n2/n3/"}));

  clear();
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i", "OUT\\NEW\\"}, "y\n"), 0,
                         head() + "OUT\\NEW\\A\\F.TXT, Create this directory? "
                                  "Extracting A\\F.TXT      to OUT\\NEW\\A\\F.TXT\n" +
                             data_line(2) + count_line(1)));
  EXPECT_EQ(left(), (Tree{"OUT/", "OUT/NEW/", "OUT/NEW/A/", "OUT/NEW/A/F.TXT"}));

  // "C:" is a drive to the walk (nothing tested) and a plain name prefix to
  // this system.
  clear();
  write_entries({rig::dated_entry("F.TXT", "f\n")});
  EXPECT_TRUE(ended_with(run({"-x", "-i", "C:"}), 0,
                         head() + "Extracting F.TXT        to C:F.TXT\n" + data_line(2) + count_line(1)));
  EXPECT_EQ(left(), Tree{"C:F.TXT"});
}

// ---- one entry ------------------------------------------------------------------

struct AnnounceCase {
  std::vector<std::string> args;
  std::string input;
  std::string stored;
  std::string said;  // between the archive lines and the data line
  Tree left;
};

TEST_F(Extract, AnnounceLines) {
  const AnnounceCase cases[] = {
      // e writes the bare name where it is told, and names the output path.
      {{"-e"}, "", "SUB\\A.TXT", "Extracting SUB\\A.TXT    to A.TXT\n", {"A.TXT"}},
      {{"-e"}, "", "A.TXT", "Extracting A.TXT\n", {"A.TXT"}},
      {{"-e"}, "", "LONGDIR\\NAME.TXT", "Extracting LONGDIR\\NAME.TXT to NAME.TXT\n", {"NAME.TXT"}},
      {{"-e", "out/"}, "y\n", "SUB\\A.TXT", "out\\A.TXT, Create this directory? Extracting SUB\\A.TXT    to out\\A.TXT\n",
       {"out/", "out/A.TXT"}},
      // x keeps the stored path.
      {{"-x"}, "y\n", "SUB\\A.TXT", "SUB\\A.TXT, Create this directory? Extracting SUB\\A.TXT\n",
       {"SUB/", "SUB/A.TXT"}},
      {{"-x", "-y", "out\\"}, "", "SUB\\A.TXT", "Extracting SUB\\A.TXT    to out\\SUB\\A.TXT\n",
       {"out/", "out/SUB/", "out/SUB/A.TXT"}},
      // No command: x, after "Continue extraction? ".
      {{}, "y\ny\n", "SUB\\A.TXT",
       "Continue extraction? SUB\\A.TXT, Create this directory? Extracting SUB\\A.TXT\n", {"SUB/", "SUB/A.TXT"}},
      // y answers that question too.
      {{"-y"}, "", "SUB\\A.TXT", "Extracting SUB\\A.TXT\n", {"SUB/", "SUB/A.TXT"}},
  };
  for (const AnnounceCase& c : cases) {
    SCOPED_TRACE(c.said);
    clear();
    write_entries({rig::dated_entry(c.stored, "a\n")});
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "-i");
    EXPECT_TRUE(ended_with(run_with_input(args, c.input), 0, head() + c.said + data_line(2) + count_line(1)));
    EXPECT_EQ(left(), c.left);
  }
  // No to "Continue extraction? " extracts nothing.
  clear();
  EXPECT_TRUE(ended_with(run_with_input({"-i"}, "n\n"), 1, head() + "Continue extraction? "));
  EXPECT_EQ(left(), Tree{});
}

static std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; i++) all += text;
  return all;
}

// What reaches the file: text entries write LF as CR LF (and, from another
// system, lose their top bits); binary entries are written unchanged.  Every
// file carries the entry's date-time.
TEST_F(Extract, FileContentsAndTimes) {
  std::vector<uint8_t> lines;
  // Over 256 KiB, so the file is written in several pieces.
  for (int i = 0; i < 40000; i++) {
    std::string line = "line " + std::to_string(i * 7919 % 1000) + "\n";
    lines.insert(lines.end(), line.begin(), line.end());
  }
  std::string lines_crlf;
  for (uint8_t c : lines) {
    if (c == '\n') lines_crlf += '\r';
    lines_crlf += char(c);
  }

  struct ContentCase {
    std::string name;
    uint8_t file_type;
    uint8_t host_os;
    std::string data;
    std::string written;
    bool compress = false;
  };
  const ContentCase cases[] = {
      {"T.TXT", TYPE_TEXT, HOST_MSDOS, "A\n", "A\r\n"},
      {"B.BIN", TYPE_BINARY, HOST_MSDOS, "A\n", "A\n"},
      // Only LF is changed; a CR already there stays; nothing is added.
      {"CR.TXT", TYPE_TEXT, HOST_MSDOS, "x\r\ny\nz", "x\r\r\ny\r\nz"},
      // High bytes: kept from MS-DOS, masked in text from another system,
      // kept in binary from another system.
      {"HIGH.TXT", TYPE_TEXT, HOST_MSDOS, "\xC1\xFF\n", "\xC1\xFF\r\n"},
      {"UNIX.TXT", TYPE_TEXT, HOST_UNIX, "\xC1\xFF\n", "A\x7F\r\n"},
      {"UNIX.BIN", TYPE_BINARY, HOST_UNIX, "\xC1\xFF\n", "\xC1\xFF\n"},
      // A comment-type entry is written as binary.
      {"C.CMT", TYPE_COMMENT, HOST_MSDOS, "c\n", "c\n"},
      {"Z.TXT", TYPE_TEXT, HOST_MSDOS, std::string(lines.begin(), lines.end()), lines_crlf, true},
      // Nothing but line feeds: every byte doubles.
      {"LF.TXT", TYPE_TEXT, HOST_MSDOS, std::string(200000, '\n'), repeated("\r\n", 200000)},
      {"LF2.TXT", TYPE_TEXT, HOST_UNIX, repeated("\xC1\n", 100000), repeated("A\r\n", 100000)},
      {"Z.BIN", TYPE_BINARY, HOST_MSDOS, std::string(lines.begin(), lines.end()),
       std::string(lines.begin(), lines.end()), true},
  };
  std::vector<ArchiveEntry> entries;
  std::string said;
  uint32_t time = dos_date_time(2001, 2, 3, 4, 5, 6);
  std::vector<uint32_t> times;
  for (const ContentCase& c : cases) {
    ArchiveEntry e = rig::dated_entry(c.name, c.data);
    e.header.file_type = c.file_type;
    e.header.host_os = c.host_os;
    e.header.time_stamp = time;
    if (c.compress) {
      e.data = pack::compress(std::span<const uint8_t>(lines));
      EXPECT_TRUE(reference_decodes_to(e.data, 1, lines));
      e.header.method = 1;
      e.header.original_size = uint32_t(lines.size());
      e.header.file_crc = crc32_of_bytes(lines);
    }
    entries.push_back(e);
    times.push_back(time);
    time += 1 << 16;  // the next day
    said += "Extracting " + c.name;
    said += c.host_os != HOST_MSDOS && c.file_type == TYPE_BINARY ? ", Binary file from another OS!\n" : "\n";
    said += data_line(uint32_t(c.data.size()), !c.compress);
  }
  write_entries(entries);
  EXPECT_TRUE(ended_with(run({"-x", "-i"}), 0, head() + said + count_line(int(std::size(cases)))));
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(rig::read_file(dir.file(cases[i].name)), cases[i].written);
    EXPECT_EQ(rig::mtime_of(dir.file(cases[i].name)), rig::unix_time(times[i]));
  }
}

// Attributes from MS-DOS entries: the read-only bit clears every write bit;
// a read-only file then cannot be written over, and that is counted.  Other
// systems' modes are not applied.
TEST_F(Extract, ReadOnlyAttribute) {
  ArchiveEntry read_only = rig::dated_entry("RO.TXT", "ro\n");
  read_only.header.file_mode = ATTR_ARCHIVE | ATTR_READ_ONLY;  // 0x21
  ArchiveEntry all_bits = rig::dated_entry("ALL.TXT", "all\n");
  all_bits.header.file_mode = 0x3F;  // volume label and directory bits dropped
  ArchiveEntry plain = rig::dated_entry("PLAIN.TXT", "plain\n");
  ArchiveEntry unix_entry = rig::dated_entry("UNIX.TXT", "unix\n");
  unix_entry.header.host_os = HOST_UNIX;
  unix_entry.header.file_mode = ATTR_ARCHIVE | ATTR_READ_ONLY;
  write_entries({read_only, all_bits, plain, unix_entry});

  const std::string first = extracting("RO.TXT", 3) + extracting("ALL.TXT", 4) + extracting("PLAIN.TXT", 6) +
                            "Extracting UNIX.TXT, Binary file from another OS!\n" + data_line(5);
  EXPECT_TRUE(ended_with(run({"-x", "-i"}), 0, head() + first + count_line(4)));
  const mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
  EXPECT_EQ(rig::mode_of(dir.file("RO.TXT")) & write_bits, 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("ALL.TXT")));
  EXPECT_EQ(rig::mode_of(dir.file("ALL.TXT")) & write_bits, 0u);
  EXPECT_NE(rig::mode_of(dir.file("PLAIN.TXT")) & S_IWUSR, 0u);
  EXPECT_NE(rig::mode_of(dir.file("UNIX.TXT")) & S_IWUSR, 0u);
  // The date-time was set before the file became read-only.
  EXPECT_EQ(rig::mtime_of(dir.file("RO.TXT")), rig::unix_time(rig::kEntryTime));

  // Again with y: the read-only files cannot be opened (even by root), the
  // others are replaced.  A replaced file keeps its permissions when the
  // entry comes from another system.
  chmod(dir.file("UNIX.TXT").c_str(), 0604);
  rig::write_file(dir.file("PLAIN.TXT"), "changed\n", 0);
  EXPECT_TRUE(ended_with(run({"-x", "-i", "-y"}), 1,
                         head() + "Can't open RO.TXT\nSkipped RO.TXT\nCan't open ALL.TXT\nSkipped ALL.TXT\n" +
                             extracting("PLAIN.TXT", 6) + "Extracting UNIX.TXT, Binary file from another OS!\n" +
                             data_line(5) + count_line(2) + errors_line(2)));
  EXPECT_EQ(rig::read_file(dir.file("RO.TXT")), "ro\n");
  EXPECT_EQ(rig::read_file(dir.file("PLAIN.TXT")), "plain\n");
  EXPECT_EQ(rig::mode_of(dir.file("UNIX.TXT")), 0604u);
}

// Directory entries are made by the walk (the whole path; a trailing
// backslash ends it), announced, and counted.  An existing one goes through
// the overwrite question like a file.  A directory's read-only bit is not
// applied: files are made inside it afterwards.
TEST_F(Extract, DirectoryEntries) {
  write_entries({directory_entry("SUB\\DIR"), directory_entry("TRAIL\\", ATTR_DIRECTORY | ATTR_READ_ONLY),
                 rig::dated_entry("TRAIL\\F.TXT", "f\n")});
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i"}, "y\ny\n"), 0,
                         head() + "SUB\\DIR, Create this directory? " + extracting("SUB\\DIR", 0) +
                             "TRAIL\\, Create this directory? " + extracting("TRAIL\\", 0) +
                             extracting("TRAIL\\F.TXT", 2) + count_line(3)));
  EXPECT_EQ(left(), (Tree{"SUB/", "SUB/DIR/", "TRAIL/", "TRAIL/F.TXT"}));
  EXPECT_NE(rig::mode_of(dir.file("TRAIL")) & S_IWUSR, 0u);

  // Existing now: the question (the directory's date-time reads as 0, so
  // the entry is newer); Yes goes on without making anything.
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i"}, "y\nn\nn\n"), 0,
                         head() + "SUB\\DIR      exists, Overwrite? " + extracting("SUB\\DIR", 0) +
                             "TRAIL\\       exists, Overwrite? Skipped TRAIL\\\n"
                             "TRAIL\\F.TXT  is same or newer, Overwrite? Skipped TRAIL\\F.TXT\n" +
                             count_line(1)));
  EXPECT_EQ(left(), (Tree{"SUB/", "SUB/DIR/", "TRAIL/", "TRAIL/F.TXT"}));
}

// A directory entry whose path names a plain file leaves that file as it
// is: its date-time and its write bits (the entry says read-only) too.
TEST_F(Extract, DirectoryEntryOverAPlainFile) {
  write_entries({directory_entry("SUB", ATTR_DIRECTORY | ATTR_READ_ONLY)});
  const time_t old_time = 946684800;  // 2000-01-01
  rig::write_file(dir.file("SUB"), "plain\n", old_time);
  EXPECT_TRUE(ended_with(run({"-x", "-y", "-i"}), 0, head() + extracting("SUB", 0) + count_line(1)));
  EXPECT_EQ(rig::read_file(dir.file("SUB")), "plain\n");
  EXPECT_EQ(rig::mtime_of(dir.file("SUB")), old_time);
  EXPECT_NE(rig::mode_of(dir.file("SUB")) & S_IWUSR, 0u);
}

// The permission bits of an entry's extended header, under the umask, after
// the read-only attribute; a damaged or missing header, or a header of
// another kind, leaves the file as it would be without one.  Directories
// keep what the umask gives them.
TEST_F(Extract, PermissionBitsFromTheExtendedHeader) {
  struct Case {
    const char* name;
    std::vector<ExtendedHeader> extended;
    uint16_t attributes;
    mode_t expected;
  };
  ExtendedHeader damaged = unix_mode_extended_header(0755);
  damaged.crc = crc32_of_bytes(damaged.bytes) ^ 1;
  ExtendedHeader other_kind = unix_mode_extended_header(0755);
  other_kind.bytes[0] = 'X';
  const Case cases[] = {
      {"RUN.SH", {unix_mode_extended_header(0755)}, ATTR_ARCHIVE, 0755},
      {"GROUP", {unix_mode_extended_header(0777)}, ATTR_ARCHIVE, 0755},  // under umask 022
      {"TOOL", {unix_mode_extended_header(0755)}, ATTR_ARCHIVE | ATTR_READ_ONLY, 0555},
      {"DAMAGED", {damaged}, ATTR_ARCHIVE, 0644},
      {"MISSING", {}, ATTR_ARCHIVE, 0644},
      {"OTHER", {other_kind}, ATTR_ARCHIVE, 0644},
      {"SECOND", {ExtendedHeader{{1, 2, 3}, {}, {}}, unix_mode_extended_header(0700)}, ATTR_ARCHIVE, 0700},
  };
  std::vector<ArchiveEntry> entries;
  for (const Case& c : cases) {
    ArchiveEntry e = rig::dated_entry(c.name, "data\n");
    e.header.extended = c.extended;
    e.header.file_mode = c.attributes;
    entries.push_back(e);
  }
  ArchiveEntry folder = directory_entry("FOLDER");
  folder.header.extended = {unix_mode_extended_header(0700)};
  entries.push_back(folder);
  write_entries(entries);
  mode_t saved = umask(022);
  rig::RunResult result = run({"-x", "-y", "-i"});
  umask(saved);
  EXPECT_TRUE(result.exited && result.status == 0) << result.out;
  for (const Case& c : cases) EXPECT_EQ(rig::mode_of(dir.file(c.name)) & 07777, c.expected) << c.name;
  EXPECT_EQ(rig::mode_of(dir.file("FOLDER")) & 07777, 0755u);
}

// A data error is counted and reported at the end; the file stays, with its
// date-time, and the run goes on.
TEST_F(Extract, DataErrorKeepsTheFile) {
  ArchiveEntry bad = rig::dated_entry("BAD.TXT", "damaged\n");
  bad.header.file_crc = crc32_of_bytes(rig::text_bytes("damaged\n")) ^ 1;
  write_entries({bad, rig::dated_entry("GOOD.TXT", "good\n")});
  EXPECT_TRUE(ended_with(run({"-x", "-i"}), 1,
                         head() + "Extracting BAD.TXT\n" + data_line(8, true, false) + extracting("GOOD.TXT", 5) +
                             count_line(2) + errors_line(1)));
  EXPECT_EQ(rig::read_file(dir.file("BAD.TXT")), "damaged\n");
  EXPECT_EQ(rig::mtime_of(dir.file("BAD.TXT")), rig::unix_time(rig::kEntryTime));
  EXPECT_EQ(rig::read_file(dir.file("GOOD.TXT")), "good\n");
}

}  // namespace
