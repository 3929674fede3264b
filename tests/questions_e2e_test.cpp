// End to end: the console questions (answers, the end of input) and breaks
// by signal while a question waits.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/expected_text.h"
#include "support/sfx_rig.h"

namespace {

using rig::ended_with;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Questions : public rig::SfxTest {
 protected:
  void SetUp() override {
    ArchiveWriter writer;
    writer.add_main_header(main_header_fields("SETUP.VAK", "Read this first.\n", rig::kEntryTime));
    writer.add_entry(rig::dated_entry("A.TXT", "alpha\n"));
    writer.add_end_of_archive();
    write_sfx(writer.bytes());
  }

  // Up to the question of the default command (no command letter).
  std::string asked() const {
    return rig::banner("setup.sfx") + processing_line() +
           "Archive date      : 1993-06-15 10:20:30\n"
           "Read this first.\n"
           "Continue extraction? ";
  }
  static constexpr char kExtracted[] = "Extracting A.TXT\nUnstoring              6 bytes, OK   \n     1 file(s)\n";
  static constexpr char kReprompt[] = "Yes, No, or Quit? ";

  bool extracted() const { return read_file(dir.file("A.TXT")) == "alpha\n"; }

  // The default command with standard input held open: the question waits
  // until `signal` arrives.
  rig::RunResult interrupted(const std::vector<std::string>& args, int signal, const std::string& prompt) const {
    rig::RunRequest r = request(args);
    r.input = rig::Input::kBytesOpen;
    r.signal = {signal, prompt, 100};
    r.timeout_ms = 20000;
    return rig::run_program(r);
  }
};

TEST_F(Questions, AnswersThatAreTaken) {
  struct Case {
    const char* input;
    bool yes;  // Yes: the extraction goes on; No or Quit: status 1, nothing more
  };
  const Case cases[] = {
      {"y\n", true},     {"Ye\n", true},   {"  yes\n", true}, {"YES\n", true}, {"y\r\n", true},
      {"N\n", false},    {"no\n", false},  {"q\n", false},    {"Quit\n", false},
      // Without a line end, the end of input ends the answer.
      {"y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
    std::filesystem::remove(dir.file("A.TXT"));
    rig::RunResult result = run_with_input({"-i"}, c.input);
    if (c.yes) {
      EXPECT_TRUE(ended_with(result, 0, asked() + kExtracted));
      EXPECT_TRUE(extracted());
    } else {
      EXPECT_TRUE(ended_with(result, 1, asked()));
      EXPECT_FALSE(std::filesystem::exists(dir.file("A.TXT")));
    }
  }
}

TEST_F(Questions, AnswersThatAskAgain) {
  // Each is followed by "n": one re-prompt, then No.
  const char* const answers[] = {"yes \n", "yeah\n", "\ty\n", "\n", "nope\n", "quitter\n", "x\n", "   \n"};
  for (const char* answer : answers) {
    SCOPED_TRACE(::testing::PrintToString(std::string(answer)));
    EXPECT_TRUE(ended_with(run_with_input({"-i"}, std::string(answer) + "n\n"), 1, asked() + kReprompt));
  }
  // Several in a row, then Yes.
  EXPECT_TRUE(ended_with(run_with_input({"-i"}, "maybe\nperhaps\nY\n"), 0,
                         asked() + kReprompt + kReprompt + kExtracted));
}

// The answer buffer keeps 39 characters; the rest of a longer line is read
// and dropped.
TEST_F(Questions, LongAnswerJudgedOnItsFirst39Characters) {
  const std::string no_at_39 = std::string(38, ' ') + "n" + std::string(21, 'x');
  ASSERT_EQ(no_at_39.size(), 60u);
  EXPECT_TRUE(ended_with(run_with_input({"-i"}, no_at_39 + "\n"), 1, asked()));

  // 39 blanks: an empty answer; the 'n' behind them is dropped.  The next
  // line is a new answer.
  const std::string blanks_then_no = std::string(39, ' ') + "n" + std::string(20, 'x');
  ASSERT_EQ(blanks_then_no.size(), 60u);
  EXPECT_TRUE(ended_with(run_with_input({"-i"}, blanks_then_no + "\ny\n"), 0, asked() + kReprompt + kExtracted));

  // "yes" followed by 57 blanks: the blanks kept behind it spoil the match.
  EXPECT_TRUE(ended_with(run_with_input({"-i"}, "yes" + std::string(57, ' ') + "\nq\n"), 1, asked() + kReprompt));
}

// The end of standard input ends a question like Quit: status 1, no loop.
TEST_F(Questions, EndOfInputEndsTheRun) {
  // A run that loops on an exhausted input is stopped after 10 seconds.
  auto run_on = [this](rig::Input input, const std::string& bytes) {
    rig::RunRequest r = request({"-i"});
    r.input = input;
    r.input_bytes = bytes;
    r.timeout_ms = 10000;
    return rig::run_program(r);
  };
  EXPECT_TRUE(ended_with(run_on(rig::Input::kNull, ""), 1, asked()));
  EXPECT_TRUE(ended_with(run_on(rig::Input::kBytes, ""), 1, asked()));
  EXPECT_TRUE(ended_with(run_on(rig::Input::kBytes, "maybe"), 1, asked() + kReprompt));
  EXPECT_TRUE(ended_with(run_on(rig::Input::kBytes, "x\n"), 1, asked() + kReprompt));
  EXPECT_FALSE(std::filesystem::exists(dir.file("A.TXT")));
}

TEST_F(Questions, NoQuestionWithACommandOrAssumeYes) {
  const std::string archive = rig::banner("setup.sfx") + processing_line() +
                              "Archive date      : 1993-06-15 10:20:30\nRead this first.\n";
  EXPECT_TRUE(ended_with(run({"-y", "-i"}), 0, archive + kExtracted));
  std::filesystem::remove(dir.file("A.TXT"));
  EXPECT_TRUE(ended_with(run({"-x", "-i"}), 0, archive + kExtracted));
}

// A break (SIGINT, SIGTERM or SIGHUP) while "Continue extraction? " waits
// ends the run at once with "Break signaled!" on a line of its own.
TEST_F(Questions, BreakWhileTheQuestionWaits) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    rig::RunResult result = interrupted({"-i"}, signal, "Continue extraction? ");
    EXPECT_TRUE(result.signal_sent);
    EXPECT_TRUE(ended_with(result, 1, asked() + "\nBreak signaled!\n"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("A.TXT")));
  }
}

// The signal and the end of input arrive together: the read that waits may
// see the end first, but the break was recorded as it returned, and wins.
TEST_F(Questions, BreakWinsOverTheEndOfInputThatFollowsIt) {
  std::ofstream(dir.file("A.TXT")) << "old\n";
  for (int round = 0; round < 5; round++) {
    for (const char* prompt : {"Continue extraction? ", "Overwrite? "}) {
      SCOPED_TRACE(prompt);
      rig::RunRequest r = request(std::string(prompt) == "Overwrite? " ? std::vector<std::string>{"-x", "-i"}
                                                                        : std::vector<std::string>{"-i"});
      r.input = rig::Input::kBytesEndAtSignal;
      r.signal = {SIGINT, prompt, 50};
      r.timeout_ms = 20000;
      rig::RunResult result = rig::run_program(r);
      EXPECT_TRUE(result.exited && result.status == 1) << result.out;
      EXPECT_TRUE(result.out.ends_with(std::string(prompt) + "\nBreak signaled!\n")) << result.out;
      EXPECT_EQ(read_file(dir.file("A.TXT")), "old\n");
    }
  }
}

// A break or a Quit at "Overwrite? " leaves the existing file alone: its
// path is not yet recorded for deletion.
TEST_F(Questions, BreakOrQuitAtOverwriteKeepsTheExistingFile) {
  const std::string prompt = "A.TXT        is same or newer, Overwrite? ";
  const std::string before = rig::banner("setup.sfx") + processing_line() +
                             "Archive date      : 1993-06-15 10:20:30\nRead this first.\n" + prompt;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream(dir.file("A.TXT")) << "old\n";
    rig::RunResult result = interrupted({"-x", "-i"}, signal, "Overwrite? ");
    EXPECT_TRUE(ended_with(result, 1, before + "\nBreak signaled!\n"));
    EXPECT_EQ(read_file(dir.file("A.TXT")), "old\n");
  }
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i"}, "q\n"), 1, before));
  EXPECT_EQ(read_file(dir.file("A.TXT")), "old\n");
  EXPECT_TRUE(ended_with(run({"-x", "-i"}), 1, before));  // end of input
  EXPECT_EQ(read_file(dir.file("A.TXT")), "old\n");
}

}  // namespace
