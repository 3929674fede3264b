// The rig itself, and a real self-extracting file started directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

#include "support/sfx_rig.h"

namespace {

using rig::ended_with;

// One stored entry under a main header dated 1995-07-01 12:00:00, the date the direct run's
// listing shows.
ByteVector one_entry_archive() {
  ArchiveWriter writer;
  writer.add_main_header(main_header_fields("SETUP.VAK", "", dos_date_time(1995, 7, 1, 12, 0, 0)));
  writer.add_entry(stored_entry("HELLO.TXT", rig::text_bytes("hello\n")));
  writer.add_end_of_archive();
  return writer.bytes();
}

class SfxRig : public rig::SfxTest {};

TEST_F(SfxRig, SelfExtractingFileLayout) {
  ByteVector archive = one_entry_archive();
  write_sfx(archive, 16000);
  std::ifstream in(sfx, std::ios::binary);
  ByteVector bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file holds 16000 head bytes followed by the whole archive.
  ASSERT_EQ(bytes.size(), 16000 + archive.size());
  EXPECT_TRUE(std::equal(archive.begin(), archive.end(), bytes.begin() + 16000));
  // The head is the program's own first 16000 bytes when program_is_padded(), and zeros otherwise.
  if (rig::program_is_padded()) {
    std::ifstream program(rig::program_path(), std::ios::binary);
    ByteVector head(16000);
    program.read(reinterpret_cast<char*>(head.data()), 16000);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  } else {
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 16000, [](uint8_t b) { return b == 0; }));
  }
}

// The release program carries the archive in its own file: started as the
// self-extracting file itself, it reads the archive appended to it.
TEST_F(SfxRig, RealSelfExtractingFileRunsDirectly) {
  if (!rig::program_is_padded()) GTEST_SKIP() << "not the padded release program";
  write_sfx(one_entry_archive());
  rig::RunRequest r = request({"-t", "-i"});
  // Starts the self-extracting file as the program itself, which must then find the archive
  // appended to it.
  r.direct = true;
  EXPECT_TRUE(ended_with(rig::run_program(r), 0,
                         rig::banner("setup.sfx") + processing_line() +
                             "Archive date      : 1995-07-01 12:00:00\n"
                             "Testing HELLO.TXT\n"
                             "         6 bytes, OK   \n"
                             "     1 file(s)\n"));
}

// The runner feeds standard input and sends a signal once a text appeared.
TEST(Runner, InputOutputAndSignals) {
  rig::RunRequest cat;
  // The same runner started on /bin/cat: the 100000 input bytes must come back whole on standard
  // output.
  cat.sfx = "/bin/cat";
  cat.input = rig::Input::kBytes;
  cat.input_bytes = std::string(100000, 'x');
  cat.direct = true;
  rig::RunResult copied = rig::run_program(cat);
  EXPECT_TRUE(copied.exited);
  EXPECT_EQ(copied.out, cat.input_bytes);

  rig::RunRequest wait = cat;
  // With the input left open, cat keeps running until the SIGTERM is sent once "ready" shows in
  // its output, so it never exits by itself.
  wait.input = rig::Input::kBytesOpen;
  wait.input_bytes = "ready\n";
  wait.signal = {SIGTERM, "ready", 10};
  rig::RunResult stopped = rig::run_program(wait);
  EXPECT_TRUE(stopped.signal_sent);
  EXPECT_FALSE(stopped.exited);
  EXPECT_EQ(stopped.signal, SIGTERM);
  EXPECT_EQ(stopped.out, "ready\n");
}

}  // namespace
