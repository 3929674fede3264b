// The archive writer's bytes, checked against the format by hand.
#include <gtest/gtest.h>

#include "decode/data_pass.h"
#include "pack/archive_writer.h"
#include "support/inprocess_decode.h"

namespace {

// Little-endian: the low byte at `at`, the high at `at + 1`, so bytes 0x32 0x00 read as 50.
uint16_t word_at(const ByteVector& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
// Two little-endian words, the low word first.
uint32_t dword_at(const ByteVector& b, size_t at) {
  return uint32_t(word_at(b, at)) | (uint32_t(word_at(b, at + 2)) << 16);
}

TEST(ArchiveWriter, HeaderLayoutByteByByte) {
  ArchiveEntry entry = stored_entry("DIR/SUB/FILE.TXT", ByteVector{'1', '2', '3', '4', '5', '6', '7', '8', '9'});
  entry.header.archiver_version = 7;
  entry.header.min_version = 2;
  entry.header.host_os = HOST_UNIX;
  entry.header.header_flags = FLAG_SLASH_PATHS;
  entry.header.method = 3;
  entry.header.file_type = TYPE_TEXT;
  entry.header.password_modifier = 0x5A;
  entry.header.time_stamp = 0x1C4F5A2Du;
  entry.header.file_mode = 0x21;
  entry.header.comment = "hi";
  entry.header.extended.push_back({ByteVector{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, {}, {}});

  ArchiveWriter writer;
  HeaderLayout at = writer.add_entry(entry);
  const ByteVector& b = writer.bytes();

  EXPECT_EQ(b[0], 0x60);
  EXPECT_EQ(b[1], 0xEA);
  // 30 fixed bytes, the 16-character name and its NUL, "hi" and its NUL: 50.
  const size_t basic_size = 30 + 16 + 1 + 2 + 1;
  EXPECT_EQ(word_at(b, 2), basic_size);
  // The basic part follows the 2-byte signature and the 2-byte size word.
  EXPECT_EQ(at.basic_start, 4u);
  EXPECT_EQ(at.crc_start, 4 + basic_size);
  // Header size byte, then archiver version, minimum version, host OS, flags, method, file type
  // and modifier, in that order.
  const ByteVector fixed = {30, 7, 2, 2, 0x10, 3, 1, 0x5A};
  EXPECT_EQ(ByteVector(b.begin() + 4, b.begin() + 12), fixed);
  EXPECT_EQ(dword_at(b, 12), 0x1C4F5A2Du);
  EXPECT_EQ(dword_at(b, 16), 9u);            // compressed_size
  EXPECT_EQ(dword_at(b, 20), 9u);            // original_size
  EXPECT_EQ(dword_at(b, 24), 0xCBF43926u);   // file_crc: CRC-32 of "123456789"
  EXPECT_EQ(word_at(b, 28), 8u);             // entry_position: behind "DIR/SUB/"
  EXPECT_EQ(word_at(b, 30), 0x21u);
  EXPECT_EQ(word_at(b, 32), 0u);             // the two further fixed-part bytes
  // The name and its NUL fill bytes 34 to 50, so the comment starts at 51.
  EXPECT_EQ(std::string(b.begin() + 34, b.begin() + 51), std::string("DIR/SUB/FILE.TXT\0", 17));
  EXPECT_EQ(std::string(b.begin() + 51, b.begin() + 54), std::string("hi\0", 3));
  // The header CRC covers only the basic part (bytes 4 to 53), not the signature or the size word.
  EXPECT_EQ(dword_at(b, at.crc_start), crc32_of_bytes(ByteVector(b.begin() + 4, b.begin() + 4 + basic_size)));
  // One extended header: size 9, the bytes, their CRC; then the 0 word.
  EXPECT_EQ(at.extended_start, at.crc_start + 4);
  // Each extended header is a size word, its bytes, then a CRC of those bytes. The bytes are the
  // same nine digits as the data, so the CRC matches the file CRC.
  EXPECT_EQ(word_at(b, at.extended_start), 9u);
  EXPECT_EQ(dword_at(b, at.extended_start + 2 + 9), 0xCBF43926u);
  // The size word sits at +0, the bytes at +2 to +10 and the CRC at +11 to +14, so the zero
  // terminator is at +15 and the data at +17.
  EXPECT_EQ(word_at(b, at.extended_start + 15), 0u);
  EXPECT_EQ(at.data_start, at.extended_start + 17);
  EXPECT_EQ(std::string(b.begin() + long(at.data_start), b.end()), "123456789");
  EXPECT_EQ(at.end, b.size());
}

TEST(ArchiveWriter, OverridesAreWrittenAsGiven) {
  HeaderFields fields = main_header_fields("X");
  fields.signature = 0x60EA;  // bytes 0xEA 0x60: the wrong order
  // The size word carries the given value even though the basic part is 33 bytes.
  fields.header_size = 2601;
  fields.header_crc = 0x12345678;
  fields.first_header_size = 200;
  fields.entry_position = 600;
  fields.compressed_size = 7;
  fields.original_size = 8;
  fields.file_crc = 9;
  fields.terminate_name = false;
  fields.extra_fixed = {0xAA, 0xBB, 0xCC};
  fields.extended.push_back({ByteVector{1, 2}, uint16_t(10), uint32_t(0xDEADBEEF)});
  ByteVector b = header_bytes(fields);
  EXPECT_EQ(b[0], 0xEA);
  EXPECT_EQ(b[1], 0x60);
  EXPECT_EQ(word_at(b, 2), 2601u);
  EXPECT_EQ(b[4], 200);
  EXPECT_EQ(dword_at(b, 16), 7u);
  EXPECT_EQ(dword_at(b, 20), 8u);
  EXPECT_EQ(dword_at(b, 24), 9u);
  EXPECT_EQ(word_at(b, 28), 600u);
  // Three extra fixed bytes, then the name without its NUL, then the empty
  // comment's NUL.
  const size_t basic_size = 28 + 3 + 1 + 1;
  // The extra bytes take the place of the default layout's two zero bytes: 0xAA to 0xCC fill 32 to
  // 34, and 'X' follows at 35.
  EXPECT_EQ(b[32], 0xAA);
  EXPECT_EQ(b[34], 0xCC);
  EXPECT_EQ(b[35], 'X');
  EXPECT_EQ(b[36], 0);
  // The given CRC is written in place of the computed one, at 4 + 33 = 37.
  EXPECT_EQ(dword_at(b, 4 + basic_size), 0x12345678u);
  // The declared size 10 is written though only 2 bytes follow at 43 and 44.
  EXPECT_EQ(word_at(b, 8 + basic_size), 10u);
  EXPECT_EQ(dword_at(b, 8 + basic_size + 4), 0xDEADBEEFu);
  // The CRC fills 45 to 48, and the terminator sits at 49.
  EXPECT_EQ(word_at(b, 8 + basic_size + 8), 0u);
  EXPECT_EQ(b.size(), 8 + basic_size + 10);
}

TEST(ArchiveWriter, EndOfArchiveHeader) {
  // Only the signature and a zero size word, with no basic part and no CRC.
  EXPECT_EQ(end_of_archive_bytes(), (ByteVector{0x60, 0xEA, 0x00, 0x00}));
}

TEST(ArchiveWriter, GarbleCyclesThroughThePassword) {
  // Key bytes: modifier 0x10 plus 'a' (0x61), 'b' (0x62), 'a', 'b'.
  ByteVector garbled = garble(ByteVector{0x00, 0x00, 0xFF, 0x71}, 0x10, "ab");
  // Each byte is XORed with its key byte: 0xFF ^ 0x71 = 0x8E, 0x71 ^ 0x72 = 0x03.
  EXPECT_EQ(garbled, (ByteVector{0x71, 0x72, 0x8E, 0x03}));
  // The sum is taken mod 256: 0xF0 + 'a' = 0x151 -> 0x51.
  EXPECT_EQ(garble(ByteVector{0x00}, 0xF0, "a"), ByteVector{0x51});
  ByteVector text = {'s', 'e', 'c', 'r', 'e', 't', ' ', 'd', 'a', 't', 'a'};
  // XOR with the same key stream undoes itself.
  EXPECT_EQ(garble(garble(text, 0x37, "Pw1"), 0x37, "Pw1"), text);
  // The program's ungarbling (a stored entry's data pass) takes the
  // writer's bytes back to the text.
  InProcessEntry stored;
  stored.method = 0;
  stored.garbled = true;
  stored.password = "Pw1";
  stored.password_modifier = 0x37;
  stored.data = garble(text, 0x37, "Pw1");
  stored.original_size = uint32_t(text.size());
  // The CRC is of the plain text, so the decode only checks out if ungarbling restored it.
  stored.file_crc = crc32_of_bytes(text);
  EXPECT_EQ(decode_in_process(stored).decoded, text);

  ArchiveEntry entry = garbled_entry("G.BIN", text, 0x37, "Pw1");
  // The data is garbled while the size and CRC describe the plain text.
  EXPECT_EQ(entry.data, garble(text, 0x37, "Pw1"));
  EXPECT_TRUE(entry.header.header_flags & FLAG_GARBLED);
  EXPECT_EQ(entry.header.original_size, text.size());
  EXPECT_EQ(entry.header.file_crc, crc32_of_bytes(text));
}

// The date takes the high 16 bits and the time the low. The year counts from 1980 (14) and seconds
// in 2-second steps (14 to 7).
TEST(ArchiveWriter, DosDateTime) {
  // 1994-02-03 08:05:14: date (14 << 9) | (2 << 5) | 3, time (8 << 11) | (5 << 5) | 7.
  EXPECT_EQ(dos_date_time(1994, 2, 3, 8, 5, 14), (uint32_t((14 << 9) | (2 << 5) | 3) << 16) | ((8 << 11) | (5 << 5) | 7));
}

}  // namespace
