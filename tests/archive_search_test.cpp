// The builder's archive search over a byte buffer must agree with the
// program's own search over its archive stream: it decides which archive
// vakpack takes out of another self-extracting file, and checks that the
// program will find the archive in the files vakpack writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <fstream>
#include <optional>
#include <random>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"
#include "pack/archive_search.h"
#include "pack/archive_writer.h"
#include "platform/platform.h"

namespace {

jmp_buf fatal_jump;

[[noreturn]] void catch_exit(int) { longjmp(fatal_jump, 1); }

// The program's find_archive_start on `file`: the offset it leaves the
// stream on when that is a header it accepted, nothing when the run ended
// ("Can't read file!") or the search gave up.
std::optional<size_t> program_search(const ByteVector& file) {
  crc32_make_table();
  std::string path = testing::TempDir() + "search_" + std::to_string(getpid()) + ".bin";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  if (!archive_open(path.c_str())) {
    ADD_FAILURE() << "cannot open " << path;
    return std::nullopt;
  }
  std::optional<size_t> found;
  testing::internal::CaptureStdout();
  platform_set_exit_hook(catch_exit);
  if (setjmp(fatal_jump) == 0) {
    find_archive_start();
    size_t at = size_t(archive_tell());
    if (at < SEARCH_END && pack::header_checks_out(file, at)) found = at;
  }
  platform_set_exit_hook(nullptr);
  console_flush();  // the program's own output buffer, then the capture
  testing::internal::GetCapturedStdout();
  archive_close();
  remove(path.c_str());
  return found;
}

ByteVector valid_header() { return header_bytes(main_header_fields("SETUP.VAK", "hello")); }

void put(ByteVector& file, size_t at, const ByteVector& bytes) {
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), file.begin() + long(at));
}

struct SearchCase {
  const char* what;
  ByteVector file;
  std::optional<size_t> expected;
};

std::vector<SearchCase> search_cases() {
  std::vector<SearchCase> cases;
  ByteVector header = valid_header();
  ByteVector broken = header;
  broken[12] ^= 0x40;

  ByteVector file(26000, 0);
  put(file, 16000, header);
  cases.push_back({"a header at 16000", file, 16000});

  file.assign(26000, 0);
  put(file, 14500, {0x60, 0xEA, 0xB8, 0x0B});  // header size 3000
  put(file, 20000, header);
  cases.push_back({"a size over 2600 is passed over", file, 20000});

  file.assign(26000, 0);
  put(file, 15000, broken);
  put(file, 21000, header);
  cases.push_back({"a CRC mismatch is passed over", file, 21000});

  file.assign(26000, 0);
  put(file, 17999, {0x60});
  put(file, 18000, header);
  cases.push_back({"0x60 0x60 0xEA: found at the second 0x60", file, 18000});

  file.assign(24999, 0);
  put(file, 24999, header);
  cases.push_back({"a signature at 24999 is tested", file, 24999});

  file.assign(25000, 0);
  put(file, 25000, header);
  cases.push_back({"one at 25000 is not", file, std::nullopt});

  put(file, 13999, header);
  cases.push_back({"nor one at 13999", file, std::nullopt});

  cases.push_back({"a file shorter than the window", ByteVector(20000, 0), std::nullopt});

  file.assign(26000, 0);
  put(file, 14000, {0x60, 0xEA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  cases.push_back({"an end-of-archive header passes the test", file, 14000});

  file.assign(16010, 0);
  put(file, 16000, {0x60, 0xEA, 0x00, 0x01});  // 256 bytes that are not there
  cases.push_back({"a candidate running past the end ends the search", file, std::nullopt});
  return cases;
}

TEST(ArchiveSearch, AgreesWithTheProgramOnEdgeCases) {
  for (const SearchCase& c : search_cases()) {
    EXPECT_EQ(pack::find_archive_start(c.file), c.expected) << c.what;
    EXPECT_EQ(program_search(c.file), c.expected) << c.what;
  }
}

// Files with signatures, broken and valid headers scattered over the window:
// both searches pick the same offset or both find nothing.
TEST(ArchiveSearch, AgreesWithTheProgramOnScatteredCandidates) {
  std::mt19937 random(20240601);
  ByteVector header = valid_header();
  for (int round = 0; round < 150; round++) {
    ByteVector file(size_t(13990 + random() % 12500), 0);
    for (uint8_t& byte : file) byte = uint8_t(random() % 4 == 0 ? 0x60 : random());
    int pieces = int(random() % 6);
    for (int i = 0; i < pieces; i++) {
      size_t at = 13990 + random() % 11020;
      switch (random() % 4) {
        case 0: put(file, at, {0x60, 0xEA}); break;
        case 1: put(file, at, {0x60, 0xEA, uint8_t(random()), uint8_t(random() % 12)}); break;
        case 2: {
          ByteVector broken = header;
          broken[4 + random() % (broken.size() - 4)] ^= uint8_t(1 + random() % 255);
          put(file, at, broken);
          break;
        }
        default: put(file, at, header); break;
      }
    }
    std::optional<size_t> ours = pack::find_archive_start(file);
    ASSERT_EQ(ours, program_search(file)) << "round " << round << ", file of " << file.size() << " bytes";
  }
}

TEST(ArchiveWalk, FollowsTheChainAsTheReaderDoes) {
  ArchiveWriter writer;
  HeaderFields main = main_header_fields();
  main.extended.push_back({ByteVector(10, 7), std::nullopt, std::nullopt});
  writer.add_main_header(main);
  writer.add_entry(stored_entry("A.TXT", {'a', 'b', 'c'}));
  ArchiveEntry second = stored_entry("DIR\\B.BIN", ByteVector(300, 1));
  second.header.extended.push_back({ByteVector(3, 9), std::nullopt, std::nullopt});
  writer.add_entry(second);
  writer.add_end_of_archive();
  ByteVector archive = writer.bytes();
  archive.insert(archive.end(), {'j', 'u', 'n', 'k'});

  pack::ArchiveWalk walk = pack::walk_archive(archive, 0);
  ASSERT_TRUE(walk.ok) << walk.problem;
  EXPECT_EQ(walk.end, archive.size() - 4);
  EXPECT_EQ(walk.entries, 2u);

  struct Damage {
    const char* what;
    size_t keep;        // bytes kept from the start
    size_t flip = 0;    // a byte to change, 0 for none
  };
  const Damage damages[] = {
      {"cut inside the second entry's data", archive.size() - 20},
      {"cut inside the end-of-archive header", archive.size() - 6},
      {"cut inside the main header", 20},
      {"a changed byte in the main header", archive.size(), 8},
  };
  for (const Damage& d : damages) {
    ByteVector damaged(archive.begin(), archive.begin() + long(d.keep));
    if (d.flip != 0) damaged[d.flip] ^= 1;
    pack::ArchiveWalk bad = pack::walk_archive(damaged, 0);
    EXPECT_FALSE(bad.ok) << d.what;
    EXPECT_FALSE(bad.problem.empty()) << d.what;
  }
  // Only an end-of-archive header: no main header.
  EXPECT_FALSE(pack::walk_archive(end_of_archive_bytes(), 0).ok);
}

}  // namespace
