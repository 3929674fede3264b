// End to end: the t command on stored entries.  The stored copy reads an
// entry's data in chunks of up to 26624 bytes, shows a progress figure before
// the first chunk and after each one ("%4d%%" and five backspaces), ungarbles
// with the password from its first byte for every entry, and judges the entry
// by its CRC-32.
#include <gtest/gtest.h>

#include "support/expected_text.h"
#include "support/sfx_rig.h"

// Five backspaces bring the cursor back to where a figure began.
#define B5 "\b\b\b\b\b"

namespace {

using rig::ended_with;

constexpr size_t kChunk = 26624;
const char kCantRead[] = "\nCan't read file!  Damaged file?\n";

// Bytes that differ from chunk to chunk and from a shifted copy of
// themselves, so a lost, repeated or misplaced byte changes the CRC.
ByteVector content(size_t size, uint32_t seed = 1) {
  ByteVector bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 23);
  }
  return bytes;
}

class Testing : public rig::SfxTest {
 protected:
  struct Built {
    ByteVector bytes;
    std::vector<HeaderLayout> at;  // where each entry was written
  };
  static Built build(const std::vector<ArchiveEntry>& entries) {
    ArchiveWriter writer;
    writer.add_main_header(main_header_fields("TEST.VAK", "", rig::kEntryTime));
    Built built;
    for (const ArchiveEntry& e : entries) built.at.push_back(writer.add_entry(e));
    writer.add_end_of_archive();
    built.bytes = writer.bytes();
    return built;
  }
  void write_archive(const std::vector<ArchiveEntry>& entries) { write_sfx(build(entries).bytes); }
  std::string archive_lines() const {
    return rig::banner("setup.sfx") + processing_line() + "Archive date      : 1993-06-15 10:20:30\n";
  }
};

// ---- progress figures and chunks ----------------------------------------------------

TEST_F(Testing, StoredSizesAcrossTheChunkLimit) {
  const struct {
    size_t size;
    const char* line;          // behind "Testing NAME\n"
    const char* line_without;  // the same under -i
  } cases[] = {
      // The total is 0: the one figure is 0.
      {0, "         0 bytes,    0%" B5 "OK   \n", "         0 bytes, OK   \n"},
      {1, "         1 bytes,    0%" B5 " 100%" B5 "OK   \n", "         1 bytes, OK   \n"},
      {kChunk, "     26624 bytes,    0%" B5 " 100%" B5 "OK   \n", "     26624 bytes, OK   \n"},
      // 26624 of 26625 rounds to 1000 thousandths: 100 twice.
      {kChunk + 1, "     26625 bytes,    0%" B5 " 100%" B5 " 100%" B5 "OK   \n", "     26625 bytes, OK   \n"},
      {2 * kChunk, "     53248 bytes,    0%" B5 "  50%" B5 " 100%" B5 "OK   \n", "     53248 bytes, OK   \n"},
      {2 * kChunk + 2661,
       "     55909 bytes,    0%" B5 "  47%" B5 "  95%" B5 " 100%" B5 "OK   \n", "     55909 bytes, OK   \n"},
  };
  std::vector<ArchiveEntry> entries;
  std::string with_figures, without_figures;
  for (const auto& c : cases) {
    char name[16];
    snprintf(name, sizeof name, "S%zu.BIN", c.size);
    entries.push_back(stored_entry(name, content(c.size, uint32_t(c.size))));
    with_figures += std::string("Testing ") + name + "\n" + c.line;
    without_figures += std::string("Testing ") + name + "\n" + c.line_without;
  }
  write_archive(entries);
  EXPECT_TRUE(ended_with(run({"-t"}), 0, archive_lines() + with_figures + "     6 file(s)\n"));
  EXPECT_TRUE(ended_with(run({"-t", "-i"}), 0, archive_lines() + without_figures + "     6 file(s)\n"));
}

// The stored copy copies compressed_size bytes; original_size is only the
// figure's measure and the size shown.
TEST_F(Testing, MoreStoredThanOriginalShowsFiguresAbove100) {
  ArchiveEntry e = stored_entry("OVER.BIN", content(10));
  e.header.original_size = 5;
  ArchiveEntry after = stored_entry("AFTER.BIN", content(3));
  write_archive({e, after});
  EXPECT_TRUE(ended_with(run({"-t"}), 0,
                         archive_lines() +
                             "Testing OVER.BIN\n"
                             "         5 bytes,    0%" B5 " 200%" B5 "OK   \n"
                             "Testing AFTER.BIN\n"
                             "         3 bytes,    0%" B5 " 100%" B5 "OK   \n"
                             "     2 file(s)\n"));
}

// ---- the verdict -----------------------------------------------------------------

TEST_F(Testing, DataErrorsAreCountedAndTheRunGoesOn) {
  ArchiveEntry bad = stored_entry("DIR\\BAD.BIN", content(100));
  bad.header.file_crc = crc32_of_bytes(content(100)) ^ 0x80000000u;
  // An empty entry's CRC is 0; any other value fails.
  ArchiveEntry empty_bad = stored_entry("EMPTY.BIN", {});
  empty_bad.header.file_crc = 0xFFFFFFFF;
  write_archive({bad, stored_entry("GOOD.BIN", content(7)), empty_bad});

  const std::string tail = "     3 file(s)\n\nFound     2 error(s)!\n";
  EXPECT_TRUE(ended_with(run({"-t"}), 1,
                         archive_lines() +
                             "Testing DIR\\BAD.BIN\n"
                             "       100 bytes,    0%" B5 " 100%" B5 "Data error!\n"
                             "Testing GOOD.BIN\n"
                             "         7 bytes,    0%" B5 " 100%" B5 "OK   \n"
                             "Testing EMPTY.BIN\n"
                             "         0 bytes,    0%" B5 "Data error!\n" +
                             tail));
  EXPECT_TRUE(ended_with(run({"-t", "-i"}), 1,
                         archive_lines() +
                             "Testing DIR\\BAD.BIN\n"
                             "       100 bytes, Data error!\n"
                             "Testing GOOD.BIN\n"
                             "         7 bytes, OK   \n"
                             "Testing EMPTY.BIN\n"
                             "         0 bytes, Data error!\n" +
                             tail));
  // Only the selected entries are judged.
  EXPECT_TRUE(ended_with(run({"-t", "-i", "GOOD.BIN"}), 0,
                         archive_lines() + "Testing GOOD.BIN\n         7 bytes, OK   \n     1 file(s)\n"));
}

// A directory entry reads nothing and shows no figure: its size, then the
// verdict, which is OK exactly when its file_crc is 0.
// 65,536 entries that fail their check: a 16-bit count would show 0 files
// and no error, and end with status 0.
TEST_F(Testing, CountsDoNotWrap) {
  constexpr int kEntries = 65536;
  ArchiveWriter writer;
  writer.add_main_header(main_header_fields("TEST.VAK", "", rig::kEntryTime));
  ArchiveEntry bad = rig::dated_entry("E", "");
  bad.header.file_crc = 1;  // an empty entry's CRC is 0
  for (int i = 0; i < kEntries; i++) writer.add_entry(bad);
  writer.add_end_of_archive();
  write_sfx(writer.bytes());
  rig::RunResult result = run({"-t", "-i"});
  EXPECT_TRUE(result.exited && result.status == 1);
  EXPECT_TRUE(result.out.ends_with("Data error!\n 65536 file(s)\n\nFound 65536 error(s)!\n")) << result.out.substr(result.out.size() - 200);
}

TEST_F(Testing, DirectoryEntriesShowSizeAndVerdictOnly) {
  ArchiveEntry dir = stored_entry("DOCS\\", {});
  dir.header.file_type = TYPE_DIRECTORY;
  dir.header.original_size = 4096;
  ArchiveEntry bad_dir = stored_entry("OTHER\\", {});
  bad_dir.header.file_type = TYPE_DIRECTORY;
  bad_dir.header.file_crc = 1;
  write_archive({dir, bad_dir, stored_entry("AFTER.BIN", content(2))});
  EXPECT_TRUE(ended_with(run({"-t"}), 1,
                         archive_lines() +
                             "Testing DOCS\\\n"
                             "      4096 bytes, OK   \n"
                             "Testing OTHER\\\n"
                             "         0 bytes, Data error!\n"
                             "Testing AFTER.BIN\n"
                             "         2 bytes,    0%" B5 " 100%" B5 "OK   \n"
                             "     3 file(s)\n\nFound     1 error(s)!\n"));
}

// A text entry from another system keeps its top bits for the check: only
// what is written to a file is masked to 7 bits.
TEST_F(Testing, TextEntryFromUnixWithHighBytesPasses) {
  ByteVector high;
  for (int i = 0; i < 256; i++) high.push_back(uint8_t(0x80 | i));
  ArchiveEntry text = stored_entry("HIGH.TXT", high);
  text.header.file_type = TYPE_TEXT;
  text.header.host_os = HOST_UNIX;
  write_archive({text});
  EXPECT_TRUE(ended_with(run({"-t", "-i"}), 0,
                         archive_lines() + "Testing HIGH.TXT\n       256 bytes, OK   \n     1 file(s)\n"));
}

// ---- garbled entries -----------------------------------------------------------

class Garbled : public Testing {
 protected:
  // 26624 is not a multiple of the password's length, nor is the first
  // entry's size: ungarbling that restarted per chunk, or went on from the
  // previous entry's cursor, fails the CRC.
  static constexpr char kPassword[] = "Open7";
  void SetUp() override {
    write_archive({
        garbled_entry("SECRET\\FIRST.BIN", content(kChunk + 3, 11), 0x5A, kPassword),
        garbled_entry("SECOND.BIN", content(9, 12), 0xC3, kPassword),
        stored_entry("PLAIN.BIN", content(4, 13)),
    });
  }
};

TEST_F(Garbled, WithoutPasswordSkippedAndNotCounted) {
  EXPECT_TRUE(ended_with(run({"-t"}), 0,
                         archive_lines() +
                             "File is encrypted, Skipped SECRET\\FIRST.BIN\n"
                             "File is encrypted, Skipped SECOND.BIN\n"
                             "Testing PLAIN.BIN\n"
                             "         4 bytes,    0%" B5 " 100%" B5 "OK   \n"
                             "     1 file(s)\n"));
}

TEST_F(Garbled, EachEntryStartsFromTheFirstPasswordByte) {
  const std::string plain = "Testing PLAIN.BIN\n         4 bytes, OK   \n     3 file(s)\n";
  EXPECT_TRUE(ended_with(run({"-t", "-i", std::string("-g") + kPassword}), 0,
                         archive_lines() +
                             "Testing SECRET\\FIRST.BIN\n"
                             "     26627 bytes, OK   \n"
                             "Testing SECOND.BIN\n"
                             "         9 bytes, OK   \n" +
                             plain));
  // Figures as for any stored entry.
  EXPECT_TRUE(ended_with(run({"-t", "SECOND.BIN", std::string("-g") + kPassword}), 0,
                         archive_lines() +
                             "Testing SECOND.BIN\n"
                             "         9 bytes,    0%" B5 " 100%" B5 "OK   \n"
                             "     1 file(s)\n"));
  // A wrong password is not recognised as such: the data fails its check.
  EXPECT_TRUE(ended_with(run({"-t", "-i", "-gOpen8"}), 1,
                         archive_lines() +
                             "Testing SECRET\\FIRST.BIN\n"
                             "     26627 bytes, Data error!\n"
                             "Testing SECOND.BIN\n"
                             "         9 bytes, Data error!\n" +
                             plain + "\nFound     2 error(s)!\n"));
}

// ---- a file that ends inside an entry's data -------------------------------------

TEST_F(Testing, FileCutInsideStoredData) {
  const size_t size = 30000;  // two chunks: 26624, then 3376
  const struct {
    size_t data_kept;  // bytes of the entry's data left in the file
    const char* figures;
  } cases[] = {
      {0, "   0%" B5},
      {1000, "   0%" B5},
      {kChunk - 1, "   0%" B5},
      // The first chunk is read and shown (26624 of 30000: 88%), the second
      // comes up short.
      {kChunk, "   0%" B5 "  88%" B5},
      {size - 1, "   0%" B5 "  88%" B5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_kept);
    Built built = build({stored_entry("OK.BIN", content(5)), stored_entry("BIG.BIN", content(size))});
    built.bytes.resize(built.at[1].data_start + c.data_kept);
    write_sfx(built.bytes);
    EXPECT_TRUE(ended_with(run({"-t"}), 1,
                           archive_lines() +
                               "Testing OK.BIN\n"
                               "         5 bytes,    0%" B5 " 100%" B5 "OK   \n"
                               "Testing BIG.BIN\n"
                               "     30000 bytes, " +
                               c.figures + kCantRead));
  }
}

}  // namespace
