// End to end: extraction never writes outside the target directory and never
// leaves a half-written file.  Names that would climb out of the target
// directory, output paths too long for the program's buffers, a write that
// fails on a file-size limit, and a break in the middle of a long entry.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>

#include "pack/encoder.h"
#include "support/reference_check.h"
#include "support/extract_fixture.h"

namespace {

using rig::count_line;
using rig::data_line;
using rig::ended_with;
using rig::errors_line;
using Tree = std::set<std::string>;

const char kDiskFull[] = "\nCan't write file!  Disk full?\n";
const char kBreak[] = "\nBreak signaled!\n";

class Safety : public rig::ExtractTest {};

// ---- names that leave the target directory -----------------------------------------

// Absolute names are made distinctive so that a fault shows (and is cleaned
// up) without touching anything real.
const std::string kRooted = "vaveva-unsafe-test-";

struct NameCase {
  std::string name;    // as written into the archive
  bool slash_flag;     // FLAG_SLASH_PATHS
  int entry_position;  // -1: behind the last separator (the writer's default)
  uint8_t file_type;
  bool unsafe_x;  // refused under x (stored name)
  bool unsafe_e;  // refused under e (bare name)
};

const NameCase kNames[] = {
    {"SAFE.TXT", false, -1, TYPE_BINARY, false, false},
    {"..\\X1.TXT", false, -1, TYPE_BINARY, true, false},
    {"A\\..\\..\\X2.TXT", false, -1, TYPE_BINARY, true, false},
    {"\\" + kRooted + "X3.TXT", false, -1, TYPE_BINARY, true, false},
    {"/" + kRooted + "X4.TXT", true, -1, TYPE_BINARY, true, false},
    // Without the flag a '/' stays in the name, and is a separator here.
    {"/" + kRooted + "X5.TXT", false, -1, TYPE_BINARY, true, false},
    {"C:\\X6.TXT", false, -1, TYPE_BINARY, true, false},
    {"C:X7.TXT", false, -1, TYPE_BINARY, true, true},
    {"DIR\\OK.TXT", false, -1, TYPE_BINARY, false, false},
    // A ".." component is refused even where it would stay inside.
    {"SUB\\..\\X8.TXT", false, -1, TYPE_BINARY, true, false},
    {"A/../X9.TXT", false, -1, TYPE_BINARY, true, false},
    // The header says where the bare name starts: here at "..\".
    {"Q..\\X10.TXT", false, 1, TYPE_BINARY, false, true},
    // Names that merely hold dots are fine.
    {"..A\\B...TXT", false, -1, TYPE_TEXT, false, false},
    {"..", false, -1, TYPE_DIRECTORY, true, true},
};

// The name the program holds: '/' turned into '\' under the flag.
std::string stored_form(const NameCase& c) {
  std::string s = c.name;
  if (c.slash_flag)
    for (char& ch : s)
      if (ch == '/') ch = '\\';
  return s;
}

std::string bare_form(const NameCase& c) {
  std::string s = stored_form(c);
  if (c.entry_position >= 0) return s.substr(size_t(c.entry_position));
  size_t last = s.find_last_of("\\/");
  return last == std::string::npos ? s : s.substr(last + 1);
}

std::string padded(const std::string& s) { return s.size() >= 12 ? s : s + std::string(12 - s.size(), ' '); }

void forget_rooted_files() {
  for (const char* number : {"X3.TXT", "X4.TXT", "X5.TXT"}) {
    const std::string name = "/" + kRooted + number;
    EXPECT_FALSE(rig::exists(name)) << name << " was written";
    std::filesystem::remove(name);
  }
}

TEST_F(Safety, NamesThatLeaveTheTargetDirectory) {
  std::vector<ArchiveEntry> entries;
  for (const NameCase& c : kNames) {
    ArchiveEntry e = rig::dated_entry(c.name, c.file_type == TYPE_DIRECTORY ? "" : "data\n");
    e.header.file_type = c.file_type;
    if (c.slash_flag) e.header.header_flags = FLAG_SLASH_PATHS;
    if (c.entry_position >= 0) e.header.entry_position = uint16_t(c.entry_position);
    entries.push_back(e);
  }
  write_entries(entries);
  // Run two levels down, so a climb of one or two levels lands inside the
  // temporary directory, where it would show.
  std::filesystem::create_directories(dir.file("top/work"));

  struct Command {
    std::string letter;  // "-x" or "-e"
    std::string target;  // as typed, '/' form
  };
  for (const Command& command : {Command{"-x", ""}, Command{"-x", "out/"}, Command{"-e", ""}, Command{"-e", "out/"}}) {
    SCOPED_TRACE(command.letter + " " + command.target);
    std::filesystem::remove_all(dir.file("top"));
    std::filesystem::create_directories(dir.file("top/work"));
    const bool use_paths = command.letter == "-x";
    std::string target = command.target;
    for (char& ch : target)
      if (ch == '/') ch = '\\';

    std::string expected = head();
    Tree tree = {"top/", "top/work/"};
    int written = 0, refused = 0;
    for (const NameCase& c : kNames) {
      const std::string stored = stored_form(c);
      const std::string name = use_paths ? stored : bare_form(c);
      const std::string output = target + name;
      if (use_paths ? c.unsafe_x : c.unsafe_e) {
        expected += padded(output) + " is an unsafe path, Skipped " + stored + "\n";
        refused++;
        continue;
      }
      expected += "Extracting " + (stored == output ? stored : padded(stored) + " to " + output) + "\n";
      expected += data_line(c.file_type == TYPE_DIRECTORY ? 0 : 5);
      written++;
      // The file and every directory above it, below top/work.
      std::string native = "top/work/" + output;
      for (char& ch : native)
        if (ch == '\\') ch = '/';
      if (c.file_type == TYPE_DIRECTORY) native += "/";
      tree.insert(native);
      for (size_t slash = native.find('/', 9); slash != std::string::npos && slash + 1 < native.size();
           slash = native.find('/', slash + 1))
        tree.insert(native.substr(0, slash + 1));
    }
    expected += count_line(written) + errors_line(refused);

    rig::RunRequest r = request({command.letter, "-i", "-y"});
    if (!command.target.empty()) r.args.push_back(command.target);
    r.cwd = dir.file("top/work");
    EXPECT_TRUE(ended_with(rig::run_program(r), 1, expected));
    EXPECT_EQ(left(), tree);
    forget_rooted_files();
  }
}

// ---- output paths over 511 characters --------------------------------------------

TEST_F(Safety, OutputPathsOverTheLimit) {
  // Components stay under the system's 255-byte name limit.
  const std::string dirs = std::string(200, 'D') + "\\" + std::string(200, 'E') + "\\";
  const std::string fits = dirs + std::string(107, 'F');   // 509 + "T\" = 511
  const std::string over = dirs + std::string(108, 'G');   // 510 + "T\" = 512
  write_entries({rig::dated_entry(fits, "fits\n"), rig::dated_entry(over, "over\n"),
                 rig::dated_entry("SHORT.TXT", "short\n")});
  const std::string shown = ("T\\" + over).substr(0, 511);
  EXPECT_TRUE(ended_with(run({"-x", "-i", "-y", "T\\"}), 1,
                         head() + "Extracting " + fits + " to T\\" + fits + "\n" + data_line(5) + shown +
                             " is too long, Skipped " + over + "\n" +
                             "Extracting SHORT.TXT    to T\\SHORT.TXT\n" + data_line(6) + count_line(2) +
                             errors_line(1)));
  std::string native = "T/" + fits;
  for (char& ch : native)
    if (ch == '\\') ch = '/';
  EXPECT_EQ(rig::read_file(dir.file(native)), "fits\n");
  EXPECT_EQ(rig::read_file(dir.file("T/SHORT.TXT")), "short\n");
  EXPECT_EQ(left().size(), 5u);  // T, T/D..., T/D.../E..., the fitting file, SHORT.TXT

  // A long target directory alone: the path shown is cut to 511 characters.
  const std::string long_target = std::string(250, 'L') + "/" + std::string(250, 'M') + "/";
  std::string typed = long_target;
  for (char& ch : typed)
    if (ch == '/') ch = '\\';
  write_entries({rig::dated_entry("ABCDEFGHIJKL.TXT", "x\n")});
  EXPECT_TRUE(ended_with(run({"-x", "-i", "-y", long_target}), 1,
                         head() + (typed + "ABCDEFGHIJKL.TXT").substr(0, 511) +
                             " is too long, Skipped ABCDEFGHIJKL.TXT\n" + count_line(0) + errors_line(1)));
  EXPECT_FALSE(rig::exists(dir.file(std::string(250, 'L'))));
}

// ---- nothing left half-written ----------------------------------------------------

// Text with enough repetition to compress, enough variety to take the
// decoder some time.
std::vector<uint8_t> word_text(size_t size, uint32_t seed) {
  static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta ", "window ", "header ", "entry ",
                                      "archive ", "table ", "code\n", "bits ", "length "};
  std::mt19937 random(seed);
  std::vector<uint8_t> text;
  text.reserve(size + 16);
  while (text.size() < size) {
    const char* w = words[random() % std::size(words)];
    text.insert(text.end(), w, w + strlen(w));
    if (random() % 5 == 0) text.push_back(uint8_t('0' + random() % 10));
  }
  text.resize(size);
  return text;
}

ArchiveEntry compressed_entry(const std::string& name, const std::vector<uint8_t>& data, uint8_t file_type) {
  ArchiveEntry e = rig::dated_entry(name, "");
  pack::EncoderSettings settings;
  settings.method = 3;
  e.data = pack::compress(std::span<const uint8_t>(data), settings);
  EXPECT_TRUE(reference_decodes_to(e.data, 3, data));
  e.header.method = 3;
  e.header.file_type = file_type;
  e.header.original_size = uint32_t(data.size());
  e.header.file_crc = crc32_of_bytes(data);
  return e;
}

// A file-size limit (ulimit -f) makes a write fail part way: the run ends
// with the fatal message and the partial file is gone; the file before it
// stays.  Replacing an existing file that way loses the old one too, as the
// path is recorded once the user has agreed.
TEST_F(Safety, FailedWriteDeletesThePartialFile) {
  const std::vector<uint8_t> big = word_text(300000, 1);
  struct WriteCase {
    const char* what;
    ArchiveEntry entry;
    bool stored;
  };
  ArchiveEntry stored_binary = rig::dated_entry("BIG.DAT", std::string(big.begin(), big.end()));
  ArchiveEntry stored_text = stored_binary;
  stored_text.header.file_type = TYPE_TEXT;
  const WriteCase cases[] = {
      {"stored binary", stored_binary, true},
      {"stored text", stored_text, true},
      {"compressed binary", compressed_entry("BIG.DAT", big, TYPE_BINARY), false},
      {"compressed text", compressed_entry("BIG.DAT", big, TYPE_TEXT), false},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"FIRST.TXT", "BIG.DAT"}) std::filesystem::remove(dir.file(name));
    write_entries({rig::dated_entry("FIRST.TXT", "first\n"), c.entry});
    rig::RunRequest r = request({"-x", "-i"});
    r.file_size_limit = 100000;
    EXPECT_TRUE(ended_with(rig::run_program(r), 1,
                           head() + "Extracting FIRST.TXT\n" + data_line(6) + "Extracting BIG.DAT\n" +
                               (c.stored ? "Unstoring     " : "Uncompressing ") + "    300000 bytes, " + kDiskFull));
    EXPECT_EQ(left(), Tree{"FIRST.TXT"});
    EXPECT_EQ(rig::read_file(dir.file("FIRST.TXT")), "first\n");

    // Over an existing file, with y.
    rig::write_file(dir.file("BIG.DAT"), "old\n", 0);
    r.args.push_back("-y");
    rig::RunResult again = rig::run_program(r);
    EXPECT_TRUE(again.exited && again.status == 1) << again.out;
    EXPECT_TRUE(again.out.ends_with(kDiskFull)) << again.out;
    EXPECT_EQ(left(), Tree{"FIRST.TXT"});
  }
}

// An archive of FIRST.TXT ("first\n") and BIG.DAT (`big`, stored) that ends
// `kept` bytes into BIG.DAT's data.
static ByteVector cut_after_first(const std::vector<uint8_t>& big, size_t kept) {
  ArchiveWriter writer;
  writer.add_main_header(main_header_fields("SETUP.VAK", "", rig::kEntryTime));
  writer.add_entry(rig::dated_entry("FIRST.TXT", "first\n"));
  HeaderLayout at = writer.add_entry(rig::dated_entry("BIG.DAT", std::string(big.begin(), big.end())));
  ByteVector bytes = writer.bytes();
  bytes.resize(at.data_start + kept);
  return bytes;
}

// Output is held back and written in large pieces, but a write that fails
// still ends the run before anything found later: here the file-size limit
// is passed at 100000 bytes and the archive ends at 200000, both inside one
// held piece.  The run reports the full disk, as it would had each window
// been written at once.
TEST_F(Safety, FailedWriteIsReportedBeforeLaterDamage) {
  write_sfx(cut_after_first(word_text(300000, 4), 200000));
  rig::RunRequest r = request({"-x", "-i"});
  r.file_size_limit = 100000;
  EXPECT_TRUE(ended_with(rig::run_program(r), 1,
                         head() + "Extracting FIRST.TXT\n" + data_line(6) +
                             "Extracting BIG.DAT\nUnstoring         300000 bytes, " + kDiskFull));
  EXPECT_EQ(left(), Tree{"FIRST.TXT"});
}

// An archive that ends inside an entry's data: the run ends with the fatal
// message, and the part already written is deleted.
TEST_F(Safety, DamagedArchiveDeletesThePartialFile) {
  // Two chunks and a part of the third.
  write_sfx(cut_after_first(word_text(100000, 3), 60000));
  EXPECT_TRUE(ended_with(run({"-x", "-i"}), 1,
                         head() + "Extracting FIRST.TXT\n" + data_line(6) +
                             "Extracting BIG.DAT\nUnstoring         100000 bytes, \nCan't read file!  Damaged file?\n"));
  EXPECT_EQ(left(), Tree{"FIRST.TXT"});
}

// A break while a long entry is written ends the run at the next progress
// point, before the entry's end: "Break signaled!", status 1, the partial
// file deleted, the files before it intact.
//
// The break is sent once the long entry's first line is seen.  Standard
// output is a pipe, which the C library sends on in pieces of 4096 bytes
// (its block size): the question about FIRST.TXT empties the buffer, and
// garbled entries, each skipped with one line, fill it to just short of a
// piece's end as the long entry starts, so its first line shows within its
// first windows and the break lands with nearly all of it still to write.
// (With another buffer size the break only lands later in the entry.)
TEST_F(Safety, BreakDuringALongEntry) {
  constexpr size_t kPiece = 4096;
  const uint32_t size = 16u << 20;
  const std::vector<uint8_t> big = word_text(size, 2);
  const std::string question = "FIRST.TXT    exists, Overwrite? ";
  const std::string first_lines =
      "Extracting FIRST.TXT\nUnstoring              6 bytes,    0%\b\b\b\b\b 100%\b\b\b\b\bOK   \n";
  struct BreakCase {
    const char* what;
    ArchiveEntry entry;
    std::string start;  // the data line up to the first figure
    int signal;
  };
  ArchiveEntry stored = rig::dated_entry("BIG.DAT", std::string(big.begin(), big.end()));
  ArchiveEntry compressed = compressed_entry("BIG.DAT", big, TYPE_BINARY);
  ArchiveEntry compressed_text = compressed;
  compressed_text.header.file_type = TYPE_TEXT;
  const BreakCase cases[] = {
      {"compressed, SIGINT", compressed, "Uncompressing   16777216 bytes, ", SIGINT},
      {"stored, SIGINT", stored, "Unstoring       16777216 bytes, ", SIGINT},
      {"compressed text, SIGTERM", compressed_text, "Uncompressing   16777216 bytes, ", SIGTERM},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string big_start = "Extracting BIG.DAT\n" + c.start;
    // Two figures and a half before the piece ends.
    size_t fill = kPiece - 25 - first_lines.size() - big_start.size();
    std::vector<ArchiveEntry> entries = {rig::dated_entry("FIRST.TXT", "first\n")};
    std::string filler_lines;
    for (size_t lines = fill / 400 + 1; lines > 0; lines--) {
      size_t line = lines == 1 ? fill : fill / lines;
      std::string name(line - strlen("File is encrypted, Skipped \n"), 'P');
      entries.push_back(garbled_entry(name, rig::text_bytes("secret\n"), 0x5A, "pw"));
      filler_lines += "File is encrypted, Skipped " + name + "\n";
      fill -= line;
    }
    entries.push_back(c.entry);
    entries.push_back(rig::dated_entry("LAST.TXT", "last\n"));
    write_entries(entries);

    rig::RunRequest r = request({"-x"});
    r.input = rig::Input::kBytesOpen;
    r.input_bytes = "y\n";
    r.signal = {c.signal, "Extracting BIG.DAT", 0};
    const std::string before = head() + question + first_lines + filler_lines + big_start;
    rig::RunResult result;
    // On a heavily loaded machine the break may come only after the entry is
    // done (its verdict printed): that run proves nothing, and is repeated.
    for (int attempt = 0; attempt < 5; attempt++) {
      for (const char* name : {"BIG.DAT", "LAST.TXT"}) std::filesystem::remove(dir.file(name));
      rig::write_file(dir.file("FIRST.TXT"), "old\n", 0);
      result = rig::run_program(r);
      if (result.out.find("OK   \n", before.size()) == std::string::npos) break;
    }
    ASSERT_TRUE(result.signal_sent);
    ASSERT_EQ(result.out.find("OK   \n", before.size()), std::string::npos)
        << "in five runs the break never came before the entry's end";
    EXPECT_TRUE(result.exited && result.status == 1 && result.err.empty()) << result.out << result.err;
    ASSERT_TRUE(result.out.starts_with(before)) << result.out;
    ASSERT_TRUE(result.out.ends_with(kBreak)) << result.out;
    // Between them only progress figures, the last short of 100 %.
    const std::string figures =
        result.out.substr(before.size(), result.out.size() - before.size() - strlen(kBreak));
    EXPECT_TRUE(std::regex_match(figures, std::regex("( {0,3}[0-9]{1,3}%\b\b\b\b\b)+"))) << figures;
    std::smatch last;
    ASSERT_TRUE(std::regex_search(figures, last, std::regex("([0-9]+)%\b\b\b\b\b$")));
    EXPECT_LT(std::stoi(last[1]), 100);
    EXPECT_EQ(left(), Tree{"FIRST.TXT"});
    EXPECT_EQ(rig::read_file(dir.file("FIRST.TXT")), "first\n");
  }
}

}  // namespace
