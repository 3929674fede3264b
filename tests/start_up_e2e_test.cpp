// End to end: what a run meets at start-up.  A standard input that is
// closed (no file of the program may take its place: the questions would
// read their answers from the archive), and a program file whose path is as
// long as the system allows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/extract_fixture.h"

namespace {

namespace fs = std::filesystem;
using rig::ended_with;

class StartUp : public rig::ExtractTest {};

// A large entry of "y" lines: with the archive on handle 0, the question
// took its answer from it.  A closed standard input is a console that
// cannot be asked: raw.
TEST_F(StartUp, ClosedStandardInputAnswersNothing) {
  std::string lines;
  while (lines.size() < 200000) lines += "y\n";
  write_entries({rig::dated_entry("YES.TXT", lines)});
  rig::RunRequest r = request({"-i"});
  r.input = rig::Input::kClosed;
  EXPECT_TRUE(ended_with(rig::run_program(r), 1,
                         head() + "Continue extraction? \nCan't accept input in RAW mode.  Try /y switch.\n"));
  EXPECT_EQ(left(), std::set<std::string>{});
  // Without a question the run goes on as ever.
  r.args = {"-x", "-y", "-i"};
  rig::RunResult done = rig::run_program(r);
  EXPECT_TRUE(done.exited && done.status == 0) << done.out;
  EXPECT_EQ(rig::read_file(dir.file("YES.TXT")), lines);
}

// A program file whose path has 600 characters and more.
TEST_F(StartUp, LongOwnPathIsTakenWhole) {
  write_entries({rig::dated_entry("A.TXT", "alpha\n")});
  std::string deep = dir.path();
  while (deep.size() < 700) deep += "/" + std::string(60, 'd');
  fs::create_directories(deep);
  std::string sfx = deep + "/setup.sfx";
  fs::copy_file(dir.file("setup.sfx"), sfx);
  rig::RunRequest r = request({"-t", "-i"});
  r.sfx = sfx;
  rig::RunResult result = rig::run_program(r);
  EXPECT_TRUE(ended_with(result, 0,
                         rig::banner("setup.sfx") + "Processing archive: " + sfx +
                             "\nArchive date      : 1993-06-15 10:20:30\nTesting A.TXT\n" + rig::data_line(6).replace(0, 14, "") +
                             rig::count_line(1)));
}

}  // namespace
