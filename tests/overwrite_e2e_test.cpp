// End to end: what happens to a file that already exists where an entry is
// to be written.  The switches n, f, u, c and y against a missing file and
// files older than, as old as and newer than the entry; the question and its
// answers; a Quit or a break at the question.
#include <gtest/gtest.h>

#include <csignal>

#include "support/extract_fixture.h"

namespace {

using rig::ended_with;

const char kNew[] = "new entry\n";
const char kOld[] = "old\n";

class Overwrite : public rig::ExtractTest {
 protected:
  // One entry, dated `entry_time`.
  void write_archive(const std::string& name, uint32_t entry_time) {
    ArchiveEntry e = rig::dated_entry(name, kNew);
    e.header.time_stamp = entry_time;
    write_entries({e});
  }
  static std::string extracted(const std::string& name) {
    return "Extracting " + name + "\n" + rig::data_line(sizeof kNew - 1);
  }
};

// What the policy does with one existing-file state.
enum Outcome {
  kWrite,          // written, no message
  kDoesNotExist,   // "does not exist, " and skipped
  kExists,         // "exists, " and skipped
  kSameOrNewer,    // "is same or newer, " and skipped
  kAskExists,      // "exists, Overwrite? "
  kAskSameOrNewer  // "is same or newer, Overwrite? "
};

// The existing file, against the entry's date-time.
enum Existing { kMissing, kOlder, kEqual, kNewer };
const char* const kExistingNames[] = {"missing", "older", "equal", "newer"};

struct PolicyRow {
  std::vector<std::string> switches;
  Outcome outcome[4];  // by Existing
};

// The decision table, row by row, as the switches combine.
const PolicyRow kPolicy[] = {
    // Without switches an existing file always leads to the question; the
    // message tells whether the entry is newer.
    {{}, {kWrite, kAskExists, kAskSameOrNewer, kAskSameOrNewer}},
    // y answers the question with Yes.
    {{"-y"}, {kWrite, kWrite, kWrite, kWrite}},
    // n never replaces, whatever else is given.
    {{"-n"}, {kWrite, kExists, kExists, kExists}},
    {{"-n", "-y"}, {kWrite, kExists, kExists, kExists}},
    {{"-n", "-u", "-c", "-y"}, {kWrite, kExists, kExists, kExists}},
    {{"-n", "-f"}, {kDoesNotExist, kExists, kExists, kExists}},
    // u skips a file as old as the entry or newer; an older one is asked
    // about, or replaced under y.
    {{"-u"}, {kWrite, kAskExists, kSameOrNewer, kSameOrNewer}},
    {{"-u", "-y"}, {kWrite, kWrite, kSameOrNewer, kSameOrNewer}},
    // c switches the date test off, not the choice of message.
    {{"-u", "-c"}, {kWrite, kAskExists, kAskSameOrNewer, kAskSameOrNewer}},
    {{"-u", "-c", "-y"}, {kWrite, kWrite, kWrite, kWrite}},
    {{"-c"}, {kWrite, kAskExists, kAskSameOrNewer, kAskSameOrNewer}},
    // f is u that also skips a missing file.
    {{"-f"}, {kDoesNotExist, kAskExists, kSameOrNewer, kSameOrNewer}},
    {{"-f", "-y"}, {kDoesNotExist, kWrite, kSameOrNewer, kSameOrNewer}},
    {{"-f", "-u"}, {kDoesNotExist, kAskExists, kSameOrNewer, kSameOrNewer}},
    {{"-f", "-c"}, {kDoesNotExist, kAskExists, kAskSameOrNewer, kAskSameOrNewer}},
    {{"-f", "-c", "-y"}, {kDoesNotExist, kWrite, kWrite, kWrite}},
};

TEST_F(Overwrite, DecisionTable) {
  const uint32_t entry_time = rig::kEntryTime;
  write_archive("A.TXT", entry_time);
  const std::string path = dir.file("A.TXT");
  // One two-second step either side of the entry's date-time.
  const time_t existing_time[] = {0, rig::unix_time(entry_time) - 2, rig::unix_time(entry_time),
                                  rig::unix_time(entry_time) + 2};

  for (const PolicyRow& row : kPolicy) {
    for (int state = kMissing; state <= kNewer; state++) {
      Outcome outcome = row.outcome[state];
      // A question is answered both ways.
      std::vector<std::string> answers = {""};
      if (outcome == kAskExists || outcome == kAskSameOrNewer) answers = {"y\n", "n\n"};
      for (const std::string& answer : answers) {
        std::string trace = "existing " + std::string(kExistingNames[state]) + ", answer " + answer + ", switches";
        for (const std::string& s : row.switches) trace += " " + s;
        SCOPED_TRACE(trace);

        std::filesystem::remove(path);
        if (state != kMissing) rig::write_file(path, kOld, existing_time[state]);

        std::vector<std::string> args = {"-x", "-i"};
        args.insert(args.end(), row.switches.begin(), row.switches.end());
        bool written = false;
        std::string middle;
        switch (outcome) {
          case kWrite:
            written = true;
            break;
          case kDoesNotExist:
            middle = "A.TXT        does not exist, ";
            break;
          case kExists:
            middle = "A.TXT        exists, ";
            break;
          case kSameOrNewer:
            middle = "A.TXT        is same or newer, ";
            break;
          case kAskExists:
            middle = "A.TXT        exists, Overwrite? ";
            written = answer == "y\n";
            break;
          case kAskSameOrNewer:
            middle = "A.TXT        is same or newer, Overwrite? ";
            written = answer == "y\n";
            break;
        }
        middle += written ? extracted("A.TXT") : "Skipped A.TXT\n";
        rig::RunResult result = run_with_input(args, answer);
        EXPECT_TRUE(ended_with(result, 0, head() + middle + rig::count_line(written ? 1 : 0)));

        if (written) {
          EXPECT_EQ(rig::read_file(path), kNew);
          EXPECT_EQ(rig::mtime_of(path), rig::unix_time(entry_time));
        } else if (state == kMissing) {
          EXPECT_FALSE(rig::exists(path));
        } else {
          EXPECT_EQ(rig::read_file(path), kOld);
          EXPECT_EQ(rig::mtime_of(path), existing_time[state]);
        }
      }
    }
  }
}

// Comparing date-times: the date words decide before the time words, and a
// file time outside what a DOS date-time holds reads as the nearest one it
// holds.  Under u an entry that is not newer is skipped; under u and y a
// newer one is written at once.
TEST_F(Overwrite, ComparingDateTimes) {
  auto utc = [](int year, int month, int day) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return timegm(&t);
  };
  struct TimeCase {
    const char* what;
    uint32_t entry;
    time_t existing;
    bool entry_newer;
  };
  const TimeCase cases[] = {
      {"next midnight against 23:59:58", dos_date_time(1993, 6, 16), rig::unix_time(dos_date_time(1993, 6, 15, 23, 59, 58)),
       true},
      {"23:59:58 against next midnight", dos_date_time(1993, 6, 15, 23, 59, 58), rig::unix_time(dos_date_time(1993, 6, 16)),
       false},
      // 1975 reads as 1980-01-01 00:00:00.
      {"1980 start against 1975", dos_date_time(1980, 1, 1), utc(1975, 1, 1), false},
      {"1980 start + 2 s against 1975", dos_date_time(1980, 1, 1, 0, 0, 2), utc(1975, 1, 1), true},
      // 2110 reads as 2107-12-31 23:59:58.
      {"2107 end against 2110", dos_date_time(2107, 12, 31, 23, 59, 58), utc(2110, 1, 1), false},
  };
  const std::string path = dir.file("A.TXT");
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_archive("A.TXT", c.entry);
    rig::write_file(path, kOld, c.existing);
    EXPECT_TRUE(ended_with(run({"-x", "-i", "-u", "-y"}), 0,
                           head() + (c.entry_newer ? extracted("A.TXT") + rig::count_line(1)
                                                   : "A.TXT        is same or newer, Skipped A.TXT\n" +
                                                         rig::count_line(0))));
    if (c.entry_newer) {
      EXPECT_EQ(rig::read_file(path), kNew);
      EXPECT_EQ(rig::mtime_of(path), rig::unix_time(c.entry));
    } else {
      EXPECT_EQ(rig::read_file(path), kOld);
    }
  }
}

// A directory where the file should go exists, and its date-time reads as
// 0: the entry counts as newer.  Saying Yes then fails to open it.
TEST_F(Overwrite, DirectoryInThePlaceOfTheFile) {
  write_archive("A.TXT", rig::kEntryTime);
  std::filesystem::create_directory(dir.file("A.TXT"));
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i", "-u"}, "n\n"), 0,
                         head() + "A.TXT        exists, Overwrite? Skipped A.TXT\n" + rig::count_line(0)));
  EXPECT_TRUE(ended_with(run_with_input({"-x", "-i", "-u"}, "y\n"), 1,
                         head() + "A.TXT        exists, Overwrite? Can't open A.TXT\nSkipped A.TXT\n" +
                             rig::count_line(0) + rig::errors_line(1)));
  EXPECT_TRUE(rig::is_directory(dir.file("A.TXT")));
}

// f with a missing file in a missing directory: skipped, and no question
// about the directory, which is not made.
TEST_F(Overwrite, FreshenMakesNoDirectories) {
  write_archive("SUB\\A.TXT", rig::kEntryTime);
  EXPECT_TRUE(ended_with(run({"-x", "-i", "-f"}), 0,
                         head() + "SUB\\A.TXT    does not exist, Skipped SUB\\A.TXT\n" + rig::count_line(0)));
  EXPECT_FALSE(rig::exists(dir.file("SUB")));
}

// The messages show the whole output path, target directory included;
// the skip line shows the stored name.
TEST_F(Overwrite, MessagesShowTheOutputPath) {
  write_archive("SUB\\A.TXT", rig::kEntryTime);
  std::filesystem::create_directories(dir.file("out/SUB"));
  rig::write_file(dir.file("out/SUB/A.TXT"), kOld, rig::unix_time(rig::kEntryTime));
  EXPECT_TRUE(ended_with(run({"-x", "-i", "-n", "out/"}), 0,
                         head() + "out\\SUB\\A.TXT exists, Skipped SUB\\A.TXT\n" + rig::count_line(0)));
  EXPECT_TRUE(ended_with(run({"-e", "-i", "-u", "out\\SUB\\"}), 0,
                         head() + "out\\SUB\\A.TXT is same or newer, Skipped SUB\\A.TXT\n" + rig::count_line(0)));
  EXPECT_EQ(rig::read_file(dir.file("out/SUB/A.TXT")), kOld);
}

// Quit, the end of input and a break at "Overwrite? " all end the run with
// status 1 and leave the existing file exactly as it was: its path is not
// recorded for deletion until the question is settled.
TEST_F(Overwrite, QuitOrBreakAtTheQuestionKeepsTheFile) {
  write_archive("A.TXT", rig::kEntryTime);
  const std::string path = dir.file("A.TXT");
  const time_t old_time = rig::unix_time(rig::kEntryTime) - 3600;
  const std::string asked = head() + "A.TXT        exists, Overwrite? ";

  struct Ending {
    const char* what;
    rig::Input input;
    std::string bytes;
    int signal;
    std::string after_question;
  };
  const Ending endings[] = {
      {"quit", rig::Input::kBytes, "q\n", 0, ""},
      {"QUIT after a wrong answer", rig::Input::kBytes, "maybe\nQuit\n", 0, "Yes, No, or Quit? "},
      {"end of input", rig::Input::kNull, "", 0, ""},
      {"SIGINT", rig::Input::kBytesOpen, "", SIGINT, "\nBreak signaled!\n"},
      {"SIGTERM", rig::Input::kBytesOpen, "", SIGTERM, "\nBreak signaled!\n"},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.what);
    rig::write_file(path, kOld, old_time);
    rig::RunRequest r = request({"-x", "-i"});
    r.input = ending.input;
    r.input_bytes = ending.bytes;
    if (ending.signal != 0) r.signal = {ending.signal, "Overwrite? ", 50};
    rig::RunResult result = rig::run_program(r);
    EXPECT_TRUE(ended_with(result, 1, asked + ending.after_question));
    EXPECT_EQ(rig::read_file(path), kOld);
    EXPECT_EQ(rig::mtime_of(path), old_time);
  }
}

}  // namespace
