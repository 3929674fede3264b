// Hand-built compressed streams that break the format's limits, and damaged
// real ones: the decoder must end each with "Bad file data" (the run's end,
// status 1) or decode to bytes that fail the CRC check, and never read or
// write outside its tables and window (the sanitizer build watches that).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "decode/data_pass.h"
#include "decode/stream_format.h"
#include "pack/archive_writer.h"
#include "pack/bit_writer.h"
#include "pack/encoder.h"
#include "support/inprocess_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes block-header pieces bit by bit, as the decoder reads them.
class StreamBuilder {
 public:
  StreamBuilder() : writer_(bytes_) {}
  StreamBuilder& bits(uint32_t value, int count) {
    writer_.put(value, count);
    return *this;
  }
  // A pre-tree or position-list length: 0..6 in 3 bits, 7 and up as 111,
  // length - 7 ones and a 0.  Lengths over 16 only as damage.
  StreamBuilder& small_length(int length) {
    if (length < 7) return bits(uint32_t(length), 3);
    bits(7, 3);
    for (int k = 7; k < length; k++) bits(1, 1);
    return bits(0, 1);
  }
  // A code in its single-symbol form: n = 0, then the symbol.
  StreamBuilder& single(uint32_t symbol, int width) { return bits(0, width).bits(symbol, width); }
  Bytes finish() {
    writer_.finish();
    // Room for the decoder's look-ahead and for bits a damaged header reads.
    for (int k = 0; k < 8; k++) bytes_.push_back(0xFF);
    return bytes_;
  }

 private:
  Bytes bytes_;
  pack::BitWriter writer_;
};

constexpr uint32_t ANY_SIZE = 4;
const Bytes AAAA = {'A', 'A', 'A', 'A'};

InProcessResult decode_damaged(const Bytes& stream, uint32_t original_size = ANY_SIZE, bool garbled = false,
                               const Bytes* window_before = nullptr) {
  InProcessEntry entry;
  if (window_before != nullptr) entry.window_before = *window_before;
  entry.data = stream;
  entry.original_size = original_size;
  entry.file_crc = crc32_of(AAAA.data(), AAAA.size());
  if (garbled) {
    entry.garbled = true;
    entry.password = "pw";
    entry.password_modifier = 0x11;
    entry.data = garble(stream, 0x11, "pw");
  }
  return decode_in_process(entry);
}

void expect_bad_data(const InProcessResult& r) {
  EXPECT_TRUE(r.fatal);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.output.find("Bad file data"), std::string::npos) << r.output;
}

// Fatal "Bad file data", or a clean finish whose CRC fails.
void expect_rejected(const InProcessResult& r, uint32_t file_crc) {
  if (r.fatal) {
    expect_bad_data(r);
  } else {
    EXPECT_NE(r.crc, file_crc) << "damaged data passed the CRC check";
  }
}

// The pre-tree and character code of a block whose one symbol is 'A'.
StreamBuilder& single_a_codes(StreamBuilder& s) {
  return s.single(0, PT_COUNT_BITS).single('A', C_COUNT_BITS);
}

struct DamageCase {
  const char* name;
  Bytes (*stream)();
};

const DamageCase damage_cases[] = {
    // Pre-tree length 7 with 13 more 1 bits: 20, taking 17 bits.
    {"pretree_length_over_16",
     [] { return StreamBuilder().bits(1, 16).bits(1, PT_COUNT_BITS).bits(7, 3).bits(0x1FFF, 13).finish(); }},
    {"position_length_17",
     [] {
       StreamBuilder s;
       s.bits(1, 16);
       single_a_codes(s);
       return s.bits(2, PT_COUNT_BITS).small_length(1).small_length(17).finish();
     }},
    {"pretree_count_20", [] { return StreamBuilder().bits(1, 16).bits(20, PT_COUNT_BITS).finish(); }},
    {"position_count_20",
     [] {
       StreamBuilder s;
       s.bits(1, 16);
       return single_a_codes(s).bits(20, PT_COUNT_BITS).finish();
     }},
    // A pre-tree whose every symbol is 3 (length 1), then n = 511.
    {"char_count_511",
     [] { return StreamBuilder().bits(1, 16).single(3, PT_COUNT_BITS).bits(511, C_COUNT_BITS).finish(); }},
    // Zero runs of 20 + 9 bits: the count 511 runs 531 zeros into 510.
    {"zero_run_past_end_at_once",
     [] {
       return StreamBuilder().bits(1, 16).single(2, PT_COUNT_BITS).bits(510, C_COUNT_BITS).bits(511, 9).finish();
     }},
    // Pre-tree: symbols 1 and 2 of length 1 (list 0 1 1, run count 0).
    // 509 zeros by symbol 2, then symbol 1's 3 zeros pass the end.
    {"zero_run_past_end_at_last",
     [] {
       return StreamBuilder()
           .bits(1, 16)
           .bits(3, PT_COUNT_BITS)
           .small_length(0)
           .small_length(1)
           .small_length(1)
           .bits(0, 2)
           .bits(510, C_COUNT_BITS)
           .bits(1, 1)
           .bits(509 - 20, 9)
           .bits(0, 1)
           .bits(0, 4)
           .finish();
     }},
    {"pretree_single_symbol_19", [] { return StreamBuilder().bits(1, 16).single(19, PT_COUNT_BITS).finish(); }},
    {"char_single_symbol_510",
     [] { return StreamBuilder().bits(1, 16).single(0, PT_COUNT_BITS).single(510, C_COUNT_BITS).finish(); }},
    {"position_single_symbol_17",
     [] {
       StreamBuilder s;
       s.bits(1, 16);
       return single_a_codes(s).single(17, PT_COUNT_BITS).finish();
     }},
    // All 510 character lengths 1: the sum wraps to a "complete" 65536 x 255,
    // and the table overflows at the third symbol.
    {"overfull_char_code",
     [] { return StreamBuilder().bits(1, 16).single(3, PT_COUNT_BITS).bits(510, C_COUNT_BITS).finish(); }},
    // A lone length-1 code is incomplete.
    {"lone_length_1",
     [] { return StreamBuilder().bits(1, 16).bits(1, PT_COUNT_BITS).small_length(1).finish(); }},
};

TEST(DamagedStream, BrokenLimitsEndWithBadFileData) {
  for (const DamageCase& c : damage_cases) {
    SCOPED_TRACE(c.name);
    expect_bad_data(decode_damaged(c.stream()));
  }
}

TEST(DamagedStream, GarbledEntryReportsWithoutWaitingInTests) {
  expect_bad_data(decode_damaged(damage_cases[0].stream(), ANY_SIZE, true));
}

// A block of 'A' and a 3-byte match (each a 1-bit code) whose position is
// symbol 15 or 16 with the given extra bits: d = 26624 and more, which
// well-formed data never has.
Bytes far_match(int position_symbol, uint32_t extra) {
  StreamBuilder s;
  s.bits(2, 16);
  // Pre-tree: symbols 2 (long zero run) and 3 (length 1), codes 0 and 1.
  s.bits(4, PT_COUNT_BITS).small_length(0).small_length(0).small_length(1).bits(0, 2).small_length(1);
  // Character lengths: 65 zeros, 'A' = 1, 190 zeros, symbol 256 = 1.
  s.bits(257, C_COUNT_BITS).bits(0, 1).bits(65 - 20, 9).bits(1, 1).bits(0, 1).bits(190 - 20, 9).bits(1, 1);
  s.single(uint32_t(position_symbol), PT_COUNT_BITS);
  // 'A', then the match and its extra bits.
  s.bits(0, 1).bits(1, 1);
  if (position_symbol >= 2) s.bits(extra, position_symbol - 1);
  return s.finish();
}

TEST(DamagedStream, DistancesBeyondTheWindow) {
  const uint32_t crc = crc32_of(AAAA.data(), AAAA.size());
  // The same stream with d = 0 decodes to AAAA (the builder is right).
  {
    StreamBuilder s;
    s.bits(2, 16);
    s.bits(4, PT_COUNT_BITS).small_length(0).small_length(0).small_length(1).bits(0, 2).small_length(1);
    s.bits(257, C_COUNT_BITS).bits(0, 1).bits(65 - 20, 9).bits(1, 1).bits(0, 1).bits(190 - 20, 9).bits(1, 1);
    s.single(0, PT_COUNT_BITS).bits(0, 1).bits(1, 1);
    InProcessResult ok = decode_damaged(s.finish());
    EXPECT_FALSE(ok.fatal) << ok.output;
    EXPECT_EQ(ok.decoded, AAAA);
  }
  // The decoder reduces such a distance modulo the window (26624 acts as
  // 0); the others copy from the window's old contents, here zeros.
  struct {
    int symbol;
    uint32_t extra;
  } distances[] = {{15, 26625 - 16384}, {16, 40000 - 32768}, {16, 65535 - 32768}};
  for (auto d : distances) {
    SCOPED_TRACE(d.extra);
    expect_rejected(decode_damaged(far_match(d.symbol, d.extra)), crc);
  }
}

// A damaged entry may copy from before its own start: it reads what the
// window holds from earlier entries, in the circular window's order, where
// d + 1 bytes back from output position r is window[(r - d - 1) mod 26624].
TEST(DamagedStream, MatchesReachIntoEarlierEntries) {
  struct {
    int symbol;
    uint32_t extra;
    uint32_t d;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {10, 1000 - 512, 1000}, {15, 26623 - 16384, 26623},
               {16, 40000 - 32768, 40000 % WINDOW_SIZE}};
  for (auto c : cases) {
    SCOPED_TRACE(c.d);
    Bytes before(WINDOW_SIZE);
    for (int i = 0; i < WINDOW_SIZE; i++) before[i] = uint8_t(i * 7 + i / 256);
    // The stream writes 'A' at position 0, then copies 3 bytes from d + 1
    // back; the circular window is what earlier entries left.
    Bytes circular = before;
    circular[0] = 'A';
    Bytes expected = {'A'};
    for (uint32_t k = 0, q = (WINDOW_SIZE + 1 - c.d - 1) % WINDOW_SIZE; k < 3; k++, q = (q + 1) % WINDOW_SIZE) {
      expected.push_back(circular[q]);
      circular[k + 1] = circular[q];
    }
    InProcessResult r = decode_damaged(far_match(c.symbol, c.extra), ANY_SIZE, false, &before);
    EXPECT_FALSE(r.fatal) << r.output;
    EXPECT_EQ(r.decoded, expected);
    // And the window is left as the circular one would be.
    EXPECT_TRUE(std::equal(circular.begin(), circular.end(), window));
  }
}

Bytes text(size_t n) {
  std::string s;
  for (int k = 0; s.size() < n; k++) s += "line " + std::to_string(k * 7919 % 1000) + " of the damaged entry\n";
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

TEST(DamagedStream, TruncatedAndFlippedRealStreams) {
  const Bytes input = text(100000);
  const uint32_t crc = crc32_of(input.data(), input.size());
  for (int method : {1, 2, 3}) {
    pack::EncoderSettings settings;
    settings.method = method;
    const Bytes good = pack::compress(input, settings);
    // (The last bytes may hold only zero bits, which the reader supplies
    // anyway, so the cut leaves out more.)
    for (size_t keep : {size_t(0), size_t(1), good.size() / 2, good.size() - 16}) {
      SCOPED_TRACE("method " + std::to_string(method) + " cut to " + std::to_string(keep));
      InProcessEntry entry;
      entry.data.assign(good.begin(), good.begin() + long(keep));
      entry.original_size = uint32_t(input.size());
      entry.file_crc = crc;
      entry.method = method;
      expect_rejected(decode_in_process(entry), crc);
    }
    std::mt19937 rng{uint32_t(method)};
    for (int k = 0; k < 40; k++) {
      Bytes bad = good;
      // Not in the last byte, whose low bits may be padding.
      bad[rng() % (bad.size() - 1)] ^= uint8_t(1u << (rng() % 8));
      InProcessEntry entry;
      entry.data = bad;
      entry.original_size = uint32_t(input.size());
      entry.file_crc = crc;
      entry.method = method;
      SCOPED_TRACE("method " + std::to_string(method) + " flip " + std::to_string(k));
      expect_rejected(decode_in_process(entry), crc);
    }
  }
}

TEST(DamagedStream, RandomBytes) {
  std::mt19937 rng(77);
  const uint32_t crc = crc32_of(AAAA.data(), AAAA.size());
  for (int k = 0; k < 300; k++) {
    Bytes junk(1 + rng() % 200);
    for (auto& b : junk) b = uint8_t(rng());
    SCOPED_TRACE(k);
    expect_rejected(decode_damaged(junk, 1 + rng() % 5000), crc);
  }
}

}  // namespace
