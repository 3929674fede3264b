// Entries of the size users pack (tens of MB of mixed data, every method,
// garbled and not) decoded with the archive at many offsets, so the entry's
// data meets the archive buffer's edges at every alignment: in process
// against the reference decoder, and end to end through the program with
// the archive at several places of the search window.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/archive_stream.h"
#include "common/crc32.h"
#include "pack/archive_writer.h"
#include "pack/encoder.h"
#include "reference/reference_decoder.h"
#include "support/inprocess_decode.h"
#include "support/sfx_rig.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sanitizer builds run the same paths on less data.
constexpr size_t LARGE_SIZE = VAVEVA_SANITIZED ? (3u << 20) : (24u << 20);

// Data of the kinds a user packs, in pieces of 16 to 144 KiB: text, records
// of structured binary, runs of bytes as in uncompressed images (matches at
// distance 1, often in blocks of their own), and noise as in compressed files.
Bytes mixed_data(size_t size, uint32_t seed) {
  static const char* const words[] = {"archive ", "entry ", "header ", "window ", "the ", "of ",
                                      "and ", "block ", "code ", "length\n", "data ", "file "};
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    size_t piece = (16u << 10) + rng() % (128u << 10);
    size_t end = out.size() + piece < size ? out.size() + piece : size;
    switch (rng() % 4) {
      case 0:
        while (out.size() < end)
          for (const char* w = words[rng() % 12]; *w != '\0' && out.size() < end; w++) out.push_back(uint8_t(*w));
        break;
      case 1:
        for (uint32_t record = rng(); out.size() < end; record += 17)
          for (int k = 0; k < 16 && out.size() < end; k++) out.push_back(uint8_t(k < 4 ? record >> (8 * k) : k * 3));
        break;
      case 2:
        while (out.size() < end) {
          uint8_t pixel = uint8_t(rng());
          for (size_t run = 1 + rng() % 40; run > 0 && out.size() < end; run--) out.push_back(pixel);
        }
        break;
      default:
        while (out.size() < end) out.push_back(uint8_t(rng()));
        break;
    }
  }
  return out;
}

struct Variant {
  int method;
  bool garbled;
};

const Variant VARIANTS[] = {{1, false}, {2, false}, {3, false}, {1, true}};
const char PASSWORD[] = "Large entry";
constexpr uint8_t MODIFIER = 0x5C;

// Offsets of the entry's data in the file: every residue that matters for an
// 8-byte refill, and the places the release layout and the search window
// give it.
const size_t OFFSETS[] = {0, 1, 3, 7, 8, 13, 61, 14000 + 57, 24999 + 43, 65535};

// The data and its three compressed forms, made once per test process.
struct LargeData {
  Bytes input = mixed_data(LARGE_SIZE, 2024);
  Bytes compressed[4];
  LargeData() {
    for (int method = 1; method <= 3; method++) {
      pack::EncoderSettings settings;
      settings.method = method;
      compressed[method] = pack::compress(input, settings);
    }
  }
};

const LargeData& large_data() {
  static const LargeData data;
  return data;
}

// Each form is held to the reference decoder once (the reference reads the
// same whatever the offset); at every offset the program gives that result.
TEST(LargeEntry, EveryMethodAtEveryOffsetAgreesWithTheReference) {
  const Bytes& input = large_data().input;
  const uint32_t crc = crc32_of(input.data(), input.size());
  for (const Variant& v : VARIANTS) {
    InProcessEntry entry;
    entry.method = v.method;
    entry.original_size = uint32_t(input.size());
    entry.file_crc = crc;
    entry.data = large_data().compressed[v.method];
    if (v.garbled) {
      entry.garbled = true;
      entry.password = PASSWORD;
      entry.password_modifier = MODIFIER;
      entry.data = garble(entry.data, MODIFIER, PASSWORD);
    }
    for (size_t offset : OFFSETS) {
      SCOPED_TRACE("method " + std::to_string(v.method) + (v.garbled ? " garbled" : "") + " at " +
                   std::to_string(offset));
      entry.data_offset = offset;
      entry.compare_with_reference = offset == OFFSETS[0];
      InProcessResult r = decode_in_process(entry);
      EXPECT_FALSE(r.fatal) << r.output;
      EXPECT_EQ(r.crc, crc);
      EXPECT_TRUE(r.decoded == input);
      EXPECT_EQ(r.compressed_left, 0u);
      EXPECT_EQ(r.position, offset + entry.data.size());
      if (HasFailure()) return;
    }
  }
}

// Where the decoder hands a full window on, it has just refilled after the
// window's last symbol and refills again for the next one with no bit used
// in between.  When the first of those refills is the byte-wise one at the
// end of the archive buffer and the second a wide one from the next buffer,
// the count between them must stay below 64: a valid archive was rejected
// at about one offset in eighty for that.  Here the archive buffer's edge is
// put right at each of the first window ends in turn, at every byte near it.
TEST(LargeEntry, ArchiveBufferEdgeAtEachWindowEnd) {
  // Enough data for the windows tried (fewer in sanitizer builds).
  constexpr size_t WINDOWS = VAVEVA_SANITIZED ? 12 : 40;
  const Bytes input = mixed_data((WINDOWS + 1) * 26624, 2024);
  pack::EncoderSettings settings;
  const Bytes compressed = pack::compress(input, settings);
  reference::Entry plain;
  plain.compressed_size = uint32_t(compressed.size());
  plain.original_size = uint32_t(input.size());
  reference::Decoder twin;
  const reference::Result ref = twin.decode(compressed.data(), compressed.size(), 0, plain);
  ASSERT_EQ(ref.output, input);

  InProcessEntry entry;
  entry.original_size = uint32_t(input.size());
  entry.file_crc = crc32_of(input.data(), input.size());
  entry.data = compressed;
  entry.compare_with_reference = false;  // the reference gave `input` above
  ASSERT_EQ(ref.window_positions.size(), WINDOWS + 1);
  for (size_t w = 0; w < WINDOWS; w++) {
    for (int delta = -2; delta <= 14; delta++) {
      uint64_t edge = ref.window_positions[w] + uint64_t(delta);  // in the data
      entry.data_offset = size_t((ARCHIVE_BUFFER_SIZE - edge % ARCHIVE_BUFFER_SIZE) % ARCHIVE_BUFFER_SIZE);
      SCOPED_TRACE("window " + std::to_string(w) + ", edge " + std::to_string(delta) + " bytes on");
      InProcessResult r = decode_in_process(entry);
      EXPECT_FALSE(r.fatal) << r.output;
      EXPECT_EQ(r.crc, entry.file_crc);
      EXPECT_EQ(r.position, entry.data_offset + compressed.size());
      if (HasFailure()) return;
    }
  }
}

// What a user runs: the self-extracting file tested, the archive at several
// places of the search window, one entry of every method.
TEST(LargeEntry, TestCommandPassesWithTheArchiveAnywhereInTheWindow) {
  const Bytes& input = large_data().input;
  rig::TempDir dir;
  ArchiveWriter writer;
  writer.add_main_header(main_header_fields());
  for (int method = 1; method <= 3; method++) {
    ArchiveEntry e;
    e.header.name = "LARGE" + std::to_string(method) + ".BIN";
    e.header.method = uint8_t(method);
    e.header.original_size = uint32_t(input.size());
    e.header.file_crc = crc32_of(input.data(), input.size());
    e.data = large_data().compressed[method];
    writer.add_entry(e);
  }
  writer.add_end_of_archive();
  const ByteVector& archive = writer.bytes();
  const std::string sfx = dir.file("large.sfx");
  for (size_t header_offset : {size_t(14000), size_t(17003), size_t(24990), size_t(VAVEVA_PAD_SIZE)}) {
    SCOPED_TRACE(header_offset);
    rig::make_sfx(sfx, archive, header_offset);
    rig::RunRequest request;
    request.sfx = sfx;
    request.args = {"-t", "-i"};
    rig::RunResult r = rig::run_program(request);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out;
    EXPECT_NE(r.out.find("     3 file(s)\n"), std::string::npos) << r.out;
  }
}

}  // namespace
