// Cases that fuzzing turned up, each kept as the smallest archive that shows
// it, run end to end through the built program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/bit_writer.h"
#include "support/sfx_rig.h"

namespace {

class HostileRegression : public rig::SfxTest {};

// One block whose codes are as long as the format allows and whose last
// symbol is a match at distance value d (16384..26623): its character code
// (16 bits), position code (16 bits) and 14 extra bits take 46 bits at once.
// Before it come `literals` copies of 'A', one bit each.
//
// Codes, all complete:
//   pre-tree: symbols 2..16 length 4, 17 and 18 length 5;
//   character/length: 'A' + k - 1 length k for k = 1..15, symbols 256 and
//     257 (matches of 3 and 4) length 16;
//   position: symbol p length p + 1 for p = 0..14, 15 and 16 length 16.
ByteVector far_match_stream(int literals, int distance) {
  ByteVector out;
  pack::BitWriter w(out);
  auto pt_length = [&](int x) {
    if (x < 7) {
      w.put(uint32_t(x), 3);
      return;
    }
    w.put(7, 3);
    w.put((1u << (x - 7)) - 1, x - 7);
    w.put(0, 1);
  };
  auto pretree_symbol = [&](int s) {
    if (s <= 16)
      w.put(uint32_t(s - 2), 4);
    else
      w.put(uint32_t(0x1E + (s - 17)), 5);
  };

  w.put(uint32_t(literals + 1), 16);  // block size

  w.put(19, 5);
  pt_length(0);
  pt_length(0);
  pt_length(4);
  w.put(0, 2);  // no zero run after the third length
  for (int s = 3; s <= 16; s++) pt_length(4);
  pt_length(5);
  pt_length(5);

  w.put(258, 9);
  pretree_symbol(2);  // 65 zeros: symbols 0..64
  w.put(65 - 20, 9);
  for (int k = 1; k <= 15; k++) pretree_symbol(k + 2);  // 'A'..'O'
  pretree_symbol(2);  // 176 zeros: symbols 80..255
  w.put(176 - 20, 9);
  pretree_symbol(18);  // 256: length 16
  pretree_symbol(18);  // 257: length 16

  w.put(17, 5);
  for (int p = 0; p <= 14; p++) pt_length(p + 1);
  pt_length(16);
  pt_length(16);

  for (int i = 0; i < literals; i++) w.put(0, 1);  // 'A'
  w.put(0xFFFE, 16);                                // match of 3
  w.put(0xFFFE, 16);                                // position symbol 15
  w.put(uint32_t(distance - 16384), 14);
  w.finish();
  return out;
}

// An entry whose last symbol takes more bits than the 16 the reader keeps in
// view left the archive positioned wrongly afterwards: the entry itself
// checked out, then the next header could not be read ("Can't read file!").
// Eight entries with their final match at each bit alignment, then a stored
// one; all must test OK.
TEST_F(HostileRegression, LongFinalMatchLeavesTheNextHeaderInPlace) {
  ArchiveWriter w;
  w.add_main_header(main_header_fields());
  for (int extra = 0; extra < 8; extra++) {
    int literals = 20001 + extra;
    ArchiveEntry e;
    e.header.name = "FAR" + std::to_string(extra) + ".BIN";
    e.header.method = 1;
    e.data = far_match_stream(literals, 20000);
    ByteVector content(size_t(literals + 3), 'A');
    e.header.original_size = uint32_t(content.size());
    e.header.file_crc = crc32_of_bytes(content);
    w.add_entry(e);
  }
  w.add_entry(stored_entry("NEXT.TXT", rig::text_bytes("after the far matches")));
  w.add_end_of_archive();
  write_sfx(w.bytes());

  rig::RunResult r = run({"-t", "-i"});
  std::string expected = rig::banner("setup.sfx") + processing_line() + "Archive date      : 1980-00-00 00:00:00\n";
  for (int extra = 0; extra < 8; extra++)
    expected += "Testing FAR" + std::to_string(extra) + ".BIN\n" + std::string(10 - 5, ' ') +
                std::to_string(20004 + extra) + " bytes, OK   \n";
  expected += "Testing NEXT.TXT\n        21 bytes, OK   \n     9 file(s)\n";
  EXPECT_TRUE(rig::ended_with(r, 0, expected));
}

// An original_size just under 2^31 with data whose every symbol is a
// 256-byte match: the count of bytes produced ran past the largest signed
// 32-bit number (undefined behaviour, reported by the sanitizer build).  128
// blocks of 65536 such symbols, all codes in the single-symbol form, give
// exactly 2^31 bytes: one more than the entry claims, so the data check
// fails, and the run must end with the program's own messages.
TEST_F(HostileRegression, OutputRunningPastTwoGigabytesEndsCleanly) {
  ByteVector data;
  pack::BitWriter bits(data);
  for (int block = 0; block < 128; block++) {
    bits.put(0, 16);  // 65536 symbols
    bits.put(0, 5);   // pre-tree: the single symbol 0
    bits.put(0, 5);
    bits.put(0, 9);  // character/length: the single symbol 509, a match of 256
    bits.put(509, 9);
    bits.put(0, 5);  // position: the single symbol 0, distance value 0
    bits.put(0, 5);
  }
  bits.finish();
  ArchiveEntry e;
  e.header.name = "HUGE.BIN";
  e.header.method = 1;
  e.header.original_size = 0x7FFFFFFF;
  e.header.file_crc = 0;
  e.data = data;
  ArchiveWriter w;
  w.add_main_header(main_header_fields());
  w.add_entry(e);
  w.add_end_of_archive();
  write_sfx(w.bytes());

  rig::RunResult r = run({"-t", "-i"});
  EXPECT_TRUE(rig::ended_with(r, 1,
                              rig::banner("setup.sfx") + processing_line() +
                                  "Archive date      : 1980-00-00 00:00:00\n"
                                  "Testing HUGE.BIN\n2147483647 bytes, Data error!\n     1 file(s)\n"
                                  "\nFound     1 error(s)!\n"));
}

}  // namespace
