// End to end: the release program needs nothing of the system but the
// kernel.  Its file asks for no program interpreter and no shared library,
// and a self-extracting file runs alone in an otherwise empty root
// directory, where the zone data is missing too: local time is then UTC,
// whatever TZ says.  Where the zone data is there, TZ is honoured.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/expected_text.h"
#include "support/file_state.h"
#include "support/sfx_rig.h"

namespace {

using rig::ended_with;

constexpr int64_t SUMMER_TIME_IN_BERLIN = 2 * 3600;  // kEntryTime falls in June

TEST(PortableProgram, NeedsNoInterpreterAndNoSharedLibrary) {
  if (!rig::program_is_padded()) GTEST_SKIP() << "only the release program is static";
  std::ifstream file(rig::program_path(), std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  ASSERT_GE(image.size(), sizeof header);
  memcpy(&header, image.data(), sizeof header);
  ASSERT_EQ(memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
  // Linked at a fixed address: nothing for a loader to do at all.
  EXPECT_EQ(header.e_type, ET_EXEC) << "a static executable";
  ASSERT_LE(header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr), image.size());
  for (int i = 0; i < header.e_phnum; i++) {
    Elf64_Phdr segment;
    memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    EXPECT_NE(segment.p_type, uint32_t(PT_INTERP)) << "asks for a program interpreter";
    EXPECT_NE(segment.p_type, uint32_t(PT_DYNAMIC)) << "has dynamic linking information";
  }
}

class PortableProgramRun : public rig::SfxTest {
 protected:
  static constexpr char kName[] = "A.TXT";
  void SetUp() override {
    ArchiveWriter writer;
    writer.add_main_header(main_header_fields("SETUP.VAK", "", rig::kEntryTime));
    writer.add_entry(rig::dated_entry(kName, "a\n"));
    writer.add_end_of_archive();
    write_sfx(writer.bytes());
  }
  std::string head(const std::string& path) const {
    return rig::banner(path.substr(path.rfind('/') + 1)) + "Processing archive: " + path +
           "\nArchive date      : 1993-06-15 10:20:30\n";
  }
  std::string extracted() const {
    return "Extracting A.TXT\n" + rig::data_line(2) + rig::count_line(1);
  }
  int64_t extracted_time(const std::string& path) const {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return int64_t(st.st_mtime);
  }
};

// TZ is read and the zone file applied by the program itself.
TEST_F(PortableProgramRun, HonoursTheTimeZone) {
  for (const std::optional<std::string>& zone : {std::optional<std::string>("Europe/Berlin"),
                                                 std::optional<std::string>("UTC")}) {
    SCOPED_TRACE(*zone);
    rig::RunRequest run_request = request({"-y", "-i"});
    run_request.time_zone = zone;
    EXPECT_TRUE(ended_with(rig::run_program(run_request), 0, head(sfx) + extracted()));
    int64_t expected = int64_t(rig::unix_time(rig::kEntryTime)) - (*zone == "UTC" ? 0 : SUMMER_TIME_IN_BERLIN);
    EXPECT_EQ(extracted_time(dir.file(kName)), expected);
    unlink(dir.file(kName).c_str());
  }
}

// `chroot DIR /file`: the self-extracting file is all there is.
TEST_F(PortableProgramRun, RunsAloneInAnEmptyRoot) {
  if (!rig::program_is_padded()) GTEST_SKIP() << "only the release program carries an archive";
  if (geteuid() != 0) GTEST_SKIP() << "changing the root directory needs root";
  rig::TempDir root;
  const std::string file = root.file("file");
  ASSERT_EQ(rename(sfx.c_str(), file.c_str()), 0);
  pid_t probe = fork();
  if (probe == 0) _exit(chroot(root.path().c_str()) == 0 ? 0 : 1);
  int status = 0;
  waitpid(probe, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) GTEST_SKIP() << "chroot is not permitted here";

  // No zone data inside: UTC, with TZ unset and with TZ naming a zone.
  for (const std::optional<std::string>& zone :
       {std::optional<std::string>(), std::optional<std::string>("Europe/Berlin")}) {
    SCOPED_TRACE(zone ? "TZ=" + *zone : std::string("TZ unset"));
    rig::RunRequest run_request;
    run_request.sfx = "/file";
    run_request.direct = true;
    run_request.root = root.path();
    run_request.time_zone = zone;
    run_request.args = {"-t", "-i"};
    EXPECT_TRUE(ended_with(rig::run_program(run_request), 0,
                           head("/file") + "Testing A.TXT\n         2 bytes, OK   \n" + rig::count_line(1)));
    run_request.args = {"-y", "-i"};
    EXPECT_TRUE(ended_with(rig::run_program(run_request), 0, head("/file") + extracted()));
    EXPECT_EQ(extracted_time(root.file(kName)), int64_t(rig::unix_time(rig::kEntryTime)));
    unlink(root.file(kName).c_str());
  }
}

}  // namespace
