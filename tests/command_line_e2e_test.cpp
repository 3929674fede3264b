// End to end: commands, switches, the password, the target directory and the
// file arguments, each judged by the exact output of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/expected_text.h"
#include "support/sfx_rig.h"

namespace {

using rig::ended_with;
using rig::kBriefTitle;
using rig::kVerboseTitle;

const char kHelp[] =
    "Usage: VAVEVA [-command] [-switch(s)] [directory\\] [file(s)]\n"
    "\n"
    "Commands:\n"
    "e: Extract files            v: Verbosely list contents\n"
    "l: List contents            x: eXtract files with pathname (default)\n"
    "t: Test contents\n"
    "\n"
    "Switches:\n"
    "a: show ANSI comments       n: only New files\n"
    "c: skip time stamp Check    p: match with Pathname\n"
    "f: Freshen existing files   s: Skip security check\n"
    "g: unGarble with password   u: Update files\n"
    "i: no progress Indicator    y: assume Yes on queries\n"
    "\n"
    "For information about the self-extracting portion of this software, contact:\n"
    "the VAK project, through its issue tracker.\n";

struct Entry {
  const char* stored;
  const char* bare;
  const char* content;
};

// "Y" and "-y" tell a file argument from a switch.
const Entry kEntries[] = {
    {"A.TXT", "A.TXT", "alpha\n"},
    {"B.TXT", "B.TXT", "bravo\n"},
    {"Y", "Y", "why\n"},
    {"-y", "-y", "dash\n"},
    {"DIR\\C.TXT", "C.TXT", "charlie\n"},
};
constexpr int kEntryCount = int(std::size(kEntries));

uint32_t crc_of(const char* text) { return crc32_of_bytes(rig::text_bytes(text)); }
uint32_t size_of(const Entry& e) { return uint32_t(std::string(e.content).size()); }
std::string marks(const Entry& e) { return std::string(e.stored) != e.bare ? "B+0 " : "B 0 "; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CommandLine : public rig::SfxTest {
 protected:
  void SetUp() override {
    ArchiveWriter writer;
    writer.add_main_header(main_header_fields("SETUP.VAK", "", rig::kEntryTime));
    for (const Entry& e : kEntries) writer.add_entry(rig::dated_entry(e.stored, e.content));
    writer.add_end_of_archive();
    write_sfx(writer.bytes());
  }

  std::string archive_lines() const {
    return rig::banner("setup.sfx") + processing_line() + "Archive date      : 1993-06-15 10:20:30\n";
  }

  // The brief listing of the entries with the given indexes.
  std::string brief(const std::vector<int>& which) const {
    std::string out = archive_lines() + kBriefTitle;
    uint32_t total = 0;
    for (int i : which) {
      const Entry& e = kEntries[i];
      out += rig::brief_name(e.bare) + rig::stored_row(size_of(e), crc_of(e.content), "A--W", marks(e));
      total += size_of(e);
    }
    return out + rig::stored_totals(int(which.size()), total);
  }
  std::string brief_all() const { return brief({0, 1, 2, 3, 4}); }

  std::string verbose_all() const {
    std::string out = archive_lines() + kVerboseTitle;
    uint32_t total = 0;
    for (const Entry& e : kEntries) {
      std::string name = e.stored;
      if (name.size() < 12) name.resize(12, ' ');
      out += name + "\n 6  MS-DOS   " + rig::stored_row(size_of(e), crc_of(e.content), "A--W", marks(e));
      total += size_of(e);
    }
    return out + rig::stored_totals(kEntryCount, total);
  }

  // A test of every entry, without progress figures.
  std::string tested_all() const {
    std::string out = archive_lines();
    for (const Entry& e : kEntries) {
      char size[32];
      snprintf(size, sizeof size, "%10u bytes, ", size_of(e));
      out += std::string("Testing ") + e.stored + "\n" + size + "OK   \n";
    }
    return out + "     5 file(s)\n";
  }

  // The two lines of one extracted stored entry (no progress figures).
  static std::string extracted(const Entry& e, const std::string& output_path) {
    char size[32];
    snprintf(size, sizeof size, "%10u bytes, ", size_of(e));
    std::string first = std::string("Extracting ") + e.stored;
    if (output_path != e.stored) {
      std::string stored = e.stored;
      if (stored.size() < 12) stored.resize(12, ' ');
      first = "Extracting " + stored + " to " + output_path;
    }
    return first + "\nUnstoring     " + size + "OK   \n";
  }

  bool exists(const std::string& relative) const { return std::filesystem::exists(dir.file(relative)); }
};

// ---- switch characters, "--", and letters --------------------------------------------

TEST_F(CommandLine, SwitchCharacterDecidesWhatIsASwitch) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> listed;
  };
  const std::vector<int> all = {0, 1, 2, 3, 4};
  const Case cases[] = {
      {{"-l", "-y"}, all},
      {{"/l", "/y"}, all},
      // After -l only '-' starts a switch: /y is the file argument \Y.
      {{"-l", "/y"}, {2}},
      // After /l, -y is the file argument -Y.
      {{"/l", "-y"}, {3}},
      // "--" ends the switches.
      {{"-l", "--", "-y"}, {3}},
      {{"/l", "//", "/y"}, {2}},
      // A lone switch character sets nothing.
      {{"-l", "-", "Y"}, {2}},
      // Letters combine and are not case-sensitive; z and s change nothing.
      {{"-L"}, all},
      {{"-lzs"}, all},
      {{"-l", "-z", "-s"}, all},
      // A target directory: C: alone, then the default "*.*".
      {{"-l", "C:"}, all},
      // A later argument ending in '\' is a file argument, not the target.
      {{"-l", "A.TXT", "Out/"}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_TRUE(ended_with(run(c.args), 0, brief(c.listed)));
  }
}

TEST_F(CommandLine, DoubleDashLeavesTheDefaultCommand) {
  // -x after "--" is the file argument -X: no command letter was given, so
  // the run asks before extracting.
  EXPECT_TRUE(ended_with(run_with_input({"--", "-x"}, "n\n"), 1, archive_lines() + "Continue extraction? "));
  EXPECT_FALSE(exists("A.TXT"));
}

TEST_F(CommandLine, UnknownLettersShowTheHelp) {
  const std::vector<std::vector<std::string>> cases = {
      {"-?"}, {"-k"}, {"/?"}, {"-xk"}, {"-l", "-1"}, {"-l-"},
      // q is in force only after the arguments: the help is shown anyway.
      {"-q", "-y", "-?"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_TRUE(ended_with(run(args), 1, rig::banner("setup.sfx") + kHelp));
  }
}

TEST_F(CommandLine, CommandPriorities) {
  EXPECT_TRUE(ended_with(run({"-l", "-v"}), 0, brief_all()));
  EXPECT_TRUE(ended_with(run({"-v", "-l"}), 0, brief_all()));
  EXPECT_TRUE(ended_with(run({"-v", "-t"}), 0, verbose_all()));
  EXPECT_TRUE(ended_with(run({"-t", "-x", "-i"}), 0, tested_all()));
  EXPECT_TRUE(ended_with(run({"-x", "-e", "-t", "-i"}), 0, tested_all()));
}

// e with x: extraction without paths, and without the confirmation question
// (standard input is /dev/null: a question would end the run).
TEST_F(CommandLine, ExtractWithoutPathsWins) {
  std::string out = archive_lines();
  for (const Entry& e : kEntries) out += extracted(e, e.bare);
  EXPECT_TRUE(ended_with(run({"-e", "-x", "-i"}), 0, out + "     5 file(s)\n"));
  for (const Entry& e : kEntries) EXPECT_EQ(read_file(dir.file(e.bare)), e.content) << e.bare;
  EXPECT_FALSE(exists("DIR"));
}

TEST_F(CommandLine, ExtractWithPathsAssumingYes) {
  std::string out = archive_lines();
  for (const Entry& e : kEntries) out += extracted(e, e.stored);
  EXPECT_TRUE(ended_with(run({"-x", "-y", "-i"}), 0, out + "     5 file(s)\n"));
  EXPECT_EQ(read_file(dir.file("DIR/C.TXT")), "charlie\n");
}

// ---- the target directory ----------------------------------------------------------

TEST_F(CommandLine, TargetDirectoryComesBeforeTheFileArguments) {
  // Out/ is the target (kept in the case typed), *.TXT the one specification.
  std::string out = archive_lines() + extracted(kEntries[0], "Out\\A.TXT") + extracted(kEntries[1], "Out\\B.TXT") +
                    extracted(kEntries[4], "Out\\DIR\\C.TXT") + "     3 file(s)\n";
  EXPECT_TRUE(ended_with(run({"-x", "-y", "-i", "Out/", "*.TXT"}), 0, out));
  EXPECT_EQ(read_file(dir.file("Out/A.TXT")), "alpha\n");
  EXPECT_EQ(read_file(dir.file("Out/DIR/C.TXT")), "charlie\n");
  EXPECT_FALSE(exists("OUT"));
  EXPECT_FALSE(exists("A.TXT"));
}

TEST_F(CommandLine, DirectoryAfterAFileArgumentIsASpecification) {
  std::string out = archive_lines() + extracted(kEntries[0], "A.TXT") + extracted(kEntries[1], "B.TXT") +
                    extracted(kEntries[4], "DIR\\C.TXT") + "     3 file(s)\n";
  EXPECT_TRUE(ended_with(run({"-x", "-y", "-i", "*.TXT", "Out/"}), 0, out));
  EXPECT_TRUE(exists("A.TXT"));
  EXPECT_FALSE(exists("Out"));
}

// ---- the password --------------------------------------------------------------------

class Password : public rig::SfxTest {
 protected:
  void SetUp() override {
    ArchiveWriter writer;
    writer.add_main_header(main_header_fields("SECRET.VAK", "", rig::kEntryTime));
    writer.add_entry(garbled_entry("G.BIN", rig::text_bytes("garbled data\n"), 0x21, "Secret"));
    writer.add_entry(garbled_entry("H.BIN", rig::text_bytes("hidden\n"), 0x05, "xy"));
    writer.add_end_of_archive();
    write_sfx(writer.bytes());
  }
  std::string archive_lines() const {
    return rig::banner("setup.sfx") + processing_line() + "Archive date      : 1993-06-15 10:20:30\n";
  }
};

TEST_F(Password, TakenFromTheRestOfTheArgumentAsTyped) {
  const std::string g_ok = "Testing G.BIN\n        13 bytes, OK   \n     1 file(s)\n";
  const std::string h_ok = "Testing H.BIN\n         7 bytes, OK   \n     1 file(s)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string tail;
  };
  const Case cases[] = {
      {{"-tgSecret", "-i", "G.BIN"}, 0, g_ok},
      // Not upper-cased: a password typed in another case is another one.
      {{"-t", "-i", "-gsecret", "G.BIN"}, 1,
       "Testing G.BIN\n        13 bytes, Data error!\n     1 file(s)\n\nFound     1 error(s)!\n"},
      // Letters behind g belong to the password, not to the switches.
      {{"-t", "-i", "-gxy", "H.BIN"}, 0, h_ok},
      // A later g without text keeps the password; one with text replaces it.
      {{"-t", "-i", "-gSecret", "-g", "G.BIN"}, 0, g_ok},
      {{"-t", "-i", "-gwrong", "-gSecret", "G.BIN"}, 0, g_ok},
      // Without g a garbled entry is skipped and not counted.
      {{"-t", "-i", "G.BIN"}, 0, "File is encrypted, Skipped G.BIN\n     0 file(s)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_TRUE(ended_with(run(c.args), c.status, archive_lines() + c.tail));
  }
}

TEST_F(Password, MissingPasswordEndsTheRunAfterTheBanner) {
  EXPECT_TRUE(ended_with(run({"-g", "-y"}), 1, rig::banner("setup.sfx") + "\nPassword missing\n"));
  EXPECT_TRUE(ended_with(run({"-t", "-g"}), 1, rig::banner("setup.sfx") + "\nPassword missing\n"));
}

// ---- how many file arguments -----------------------------------------------------------

TEST_F(CommandLine, SixtyFourFileArgumentsAreAccepted) {
  std::vector<std::string> args = {"-l"};
  for (int i = 0; i < 63; i++) args.push_back(std::to_string(i).append(".N"));
  args.push_back("A.TXT");
  EXPECT_TRUE(ended_with(run(args), 0, brief({0})));
  // A target directory is not a file argument.
  args.insert(args.begin() + 1, "Out/");
  EXPECT_TRUE(ended_with(run(args), 0, brief({0})));
}

TEST_F(CommandLine, TheSixtyFifthEndsTheRunBeforeTheBanner) {
  std::vector<std::string> args = {"-l"};
  for (int i = 0; i < 65; i++) args.push_back("A.TXT");  // duplicates count too
  EXPECT_TRUE(ended_with(run(args), 1, "\nToo many arguments\n"));
  // Before the quiet switch takes effect.
  args[0] = "-lqy";
  EXPECT_TRUE(ended_with(run(args), 1, "\nToo many arguments\n"));
}

// ---- quiet output -------------------------------------------------------------------------

TEST_F(CommandLine, QuietOnlyWithAssumeYes) {
  EXPECT_TRUE(ended_with(run({"-q", "-l"}), 0, brief_all()));
  // -q -y: nothing at all on standard output, the work still done.
  EXPECT_TRUE(ended_with(run({"-q", "-y", "-i"}), 0, ""));
  EXPECT_EQ(read_file(dir.file("DIR/C.TXT")), "charlie\n");
  EXPECT_EQ(read_file(dir.file("-y")), "dash\n");
  // A fatal ending is silent too; only the status tells.
  EXPECT_TRUE(ended_with(run({"-qyg"}), 1, ""));
}

TEST_F(Password, QuietDataErrorShowsOnlyInTheStatus) {
  EXPECT_TRUE(ended_with(run({"-qy", "-t", "-gwrong"}), 1, ""));
}

}  // namespace
