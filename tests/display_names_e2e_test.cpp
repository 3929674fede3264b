// End to end: names from the archive reach the terminal with every control
// byte shown as '?', in every command and with -a too, while the file on
// disk keeps the stored name.
#include <gtest/gtest.h>

#include "support/extract_fixture.h"

namespace {

using rig::ended_with;

// ESC [ 2 J clears the screen, BEL rings, a carriage return would let the
// rest of the line hide what came before, DEL (0x7F) is a control byte too.
const std::string kStored = std::string("A\x1b[2J\x07\rB\x7f.TXT");
const std::string kShown = "A?[2J??B?.TXT";

class DisplayNames : public rig::ExtractTest {
 protected:
  void SetUp() override { write_entries({rig::dated_entry("SUB\\" + kStored, "data\n")}); }
};

TEST_F(DisplayNames, EveryCommandShowsControlBytesAsQuestionMarks) {
  for (const char* ansi : {"", "-a"}) {
    SCOPED_TRACE(ansi);
    std::vector<std::string> with = {ansi};
    if (with[0].empty()) with.clear();
    auto args = [&](std::initializer_list<std::string> front) {
      std::vector<std::string> all(front);
      all.insert(all.end(), with.begin(), with.end());
      return all;
    };
    rig::RunResult listed = run(args({"-l"}));
    EXPECT_NE(listed.out.find("\n" + kShown + "\n             "), std::string::npos) << listed.out;
    rig::RunResult verbose = run(args({"-v"}));
    EXPECT_NE(verbose.out.find("\nSUB\\" + kShown + "\n"), std::string::npos) << verbose.out;
    rig::RunResult tested = run(args({"-t", "-i"}));
    EXPECT_NE(tested.out.find("Testing SUB\\" + kShown + "\n"), std::string::npos) << tested.out;
    for (const rig::RunResult& r : {listed, verbose, tested}) {
      EXPECT_TRUE(r.exited && r.status == 0);
      EXPECT_EQ(r.out.find_first_of("\x1b\x07\r\x7f"), std::string::npos);
    }
  }
}

TEST_F(DisplayNames, ExtractionShowsThemAndKeepsTheStoredName) {
  // x with a target directory: "Extracting NAME to PATH", both shown.
  rig::RunResult x = run({"-x", "-y", "-i", "out/"});
  EXPECT_TRUE(ended_with(x, 0,
                         head() + "Extracting SUB\\" + kShown + " to out\\SUB\\" + kShown + "\n" + rig::data_line(5) +
                             rig::count_line(1)));
  EXPECT_EQ(rig::read_file(dir.file("out/SUB/" + kStored)), "data\n");
  // e takes the bare name; run again, the overwrite question names it.
  EXPECT_TRUE(ended_with(run({"-e", "-i", "out/"}), 0,
                         head() + "Extracting SUB\\" + kShown + " to out\\" + kShown + "\n" + rig::data_line(5) +
                             rig::count_line(1)));
  EXPECT_EQ(rig::read_file(dir.file("out/" + kStored)), "data\n");
  EXPECT_TRUE(ended_with(run_with_input({"-e", "-i", "out/"}, "n\n"), 0,
                         head() + "out\\" + kShown + " is same or newer, Overwrite? Skipped SUB\\" + kShown + "\n" +
                             rig::count_line(0)));
}

}  // namespace
