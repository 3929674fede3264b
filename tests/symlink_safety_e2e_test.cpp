// End to end: below the target directory nothing is created, opened,
// truncated or timed through a symbolic link, neither the file itself nor a
// directory along its path.  A link in the way is refused like a file that
// cannot be opened ("Can't open", "Can't make directory"), skipped and
// counted; the link and what it points to stay as they were.  The target
// directory itself may be a link: that is the user's choice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/extract_fixture.h"

namespace {

namespace fs = std::filesystem;
using rig::count_line;
using rig::data_line;
using rig::ended_with;
using rig::errors_line;

// The extraction runs in `work`; `outside` stands for the rest of the
// system, which nothing may reach.
class SymlinkSafety : public rig::ExtractTest {
 protected:
  std::string work = dir.file("work");
  std::string outside = dir.file("outside");

  void SetUp() override {
    fs::create_directories(work);
    fs::create_directories(outside);
    rig::write_file(outside + "/victim", "precious\n", 946684800);
  }
  // The child's lookup of directories: openat2 as a whole, or (set from
  // lookups()) a component at a time, as on a kernel without openat2.
  std::vector<std::string> lookup_environment;

  rig::RunResult run_in_work(const std::vector<std::string>& args, const std::string& input = "") {
    rig::RunRequest r = request(args);
    r.cwd = work;
    r.environment = lookup_environment;
    if (!input.empty()) {
      r.input = rig::Input::kBytes;
      r.input_bytes = input;
    }
    return rig::run_program(r);
  }
  // What is outside is as it was.
  void expect_outside_untouched() {
    EXPECT_EQ(rig::read_file(outside + "/victim"), "precious\n");
    EXPECT_EQ(rig::mtime_of(outside + "/victim"), 946684800);
    EXPECT_EQ(rig::tree(outside), (std::set<std::string>{"victim"}));
  }
};

// The ways the child may look directories up.  Builds on the C library
// (the sanitizer builds) can make openat2 fail as an older kernel does
// (ENOSYS) or as a system call filter does (EPERM), so that the lookup a
// component at a time runs too; the release program always has the first.
std::vector<std::vector<std::string>> lookups() {
  std::vector<std::vector<std::string>> ways = {{}};
#if VAVEVA_SANITIZED
  for (int error : {ENOSYS, EPERM}) ways.push_back({"VAVEVA_TEST_OPENAT2_ERROR=" + std::to_string(error)});
#endif
  return ways;
}

std::string lookup_name(const std::vector<std::string>& lookup) { return lookup.empty() ? "openat2" : lookup[0]; }

// The file itself is a link: to a file outside, or to nothing.
TEST_F(SymlinkSafety, LinkAsTheFileIsRefused) {
  write_entries({rig::dated_entry("A.TXT", "data\n")});
  struct Case {
    std::vector<std::string> args;
    std::string input;
    bool refused;  // else skipped by a switch or an answer
  };
  const Case cases[] = {
      {{"-x", "-y", "-i"}, "", true},     {{"-e", "-y", "-i"}, "", true},
      {{"-x", "-i"}, "y\n", true},         {{"-x", "-i"}, "n\n", false},
      {{"-x", "-y", "-u", "-i"}, "", true}, {{"-x", "-y", "-f", "-i"}, "", true},
      {{"-x", "-y", "-n", "-i"}, "", false},
  };
  for (const char* target : {"../outside/victim", "../outside/nowhere"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(target) + " " + c.args[0] + " " + c.args[1] + " " + c.input);
      fs::remove(work + "/A.TXT");
      ASSERT_EQ(symlink(target, (work + "/A.TXT").c_str()), 0);
      rig::RunResult r = run_in_work(c.args, c.input);
      EXPECT_TRUE(r.exited) << r.out;
      EXPECT_EQ(r.status, c.refused ? 1 : 0) << r.out;
      EXPECT_EQ(r.out.find("Can't open A.TXT\n") != std::string::npos, c.refused) << r.out;
      EXPECT_TRUE(fs::is_symlink(work + "/A.TXT"));
      EXPECT_EQ(fs::read_symlink(work + "/A.TXT"), target);
      expect_outside_untouched();
    }
  }
}

// A directory of the stored path is a link: one or two levels down, to a
// folder outside or to one inside the target (the rule is about links, not
// places).
TEST_F(SymlinkSafety, LinkAsADirectoryOfThePathIsRefused) {
  struct Case {
    const char* stored;
    const char* link;       // below work
    const char* points_to;  // the link's text
    const char* real;       // the folder it reaches, below the temporary directory
  };
  const Case cases[] = {
      {"SUB\\X.TXT", "SUB", "../outside", "outside"},
      {"A\\SUB\\X.TXT", "A/SUB", "../../outside", "outside"},
      {"LINK\\X.TXT", "LINK", "REAL", "work/REAL"},
  };
  for (const std::vector<std::string>& lookup : lookups()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.stored) + " " + lookup_name(lookup));
      lookup_environment = lookup;
      fs::remove_all(work);
      fs::create_directories(work + "/A");
      fs::create_directories(work + "/REAL");
      ASSERT_EQ(symlink(c.points_to, (work + "/" + c.link).c_str()), 0);
      write_entries({rig::dated_entry(c.stored, "data\n")});
      rig::RunResult r = run_in_work({"-x", "-y", "-i"});
      std::string stored = c.stored;
      EXPECT_TRUE(ended_with(r, 1,
                             rig::banner("setup.sfx") + processing_line() + "Archive date      : 1993-06-15 10:20:30\n" +
                                 "Can't make directory " + stored + "\nCan't open " + stored + "\nSkipped " + stored +
                                 "\n" + count_line(0) + errors_line(1)));
      EXPECT_FALSE(fs::exists(dir.file(std::string(c.real) + "/X.TXT")));
      EXPECT_TRUE(fs::is_symlink(work + "/" + c.link));
      expect_outside_untouched();
    }
  }
}

// The target directory named on the command line may be a link, or lie
// behind one: the user chose it.
TEST_F(SymlinkSafety, TargetDirectoryMayBeALink) {
  write_entries({rig::dated_entry("SUB\\X.TXT", "data\n")});
  fs::create_directories(dir.file("real"));
  ASSERT_EQ(symlink("../real", (work + "/out").c_str()), 0);
  ASSERT_EQ(symlink("..", (work + "/via").c_str()), 0);
  for (const std::vector<std::string>& lookup : lookups()) {
    for (const char* target : {"out/", "via/real/"}) {
      SCOPED_TRACE(std::string(target) + " " + lookup_name(lookup));
      lookup_environment = lookup;
      fs::remove_all(dir.file("real/SUB"));
      rig::RunResult r = run_in_work({"-x", "-y", "-i", target});
      EXPECT_TRUE(r.exited && r.status == 0) << r.out;
      EXPECT_EQ(rig::read_file(dir.file("real/SUB/X.TXT")), "data\n");
    }
  }
  expect_outside_untouched();
}

}  // namespace
