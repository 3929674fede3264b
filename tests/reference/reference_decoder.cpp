// The format, read the plain way: every step below is the format's own, in
// its own order, with nothing fused, widened or read ahead.  Where damaged
// data would take a step outside a table, the entry ends as "Bad file data",
// which is what the program does in each of those places.
#include "reference/reference_decoder.h"

#include <cstring>

namespace reference {

namespace {

// Thrown anywhere in a pass to abandon it; decode turns it into Ending::kBadData and still returns
// whatever was handed on before the throw.
struct BadData {};
// Thrown only by copy_stored when the file holds fewer bytes than the next stored piece; decode
// turns it into Ending::kCantRead.
struct CantRead {};

constexpr int kCharSymbols = 510;
constexpr int kPretreeSymbols = 19;
constexpr int kPositionSymbols = 17;
// Tree node numbers for long codes are handed out from the symbol count upward, so any value at or
// above the symbol count is a node and anything below it is a symbol.
constexpr int kTreeNodes = 1019;  // 2 * 510 - 1

}  // namespace

// Reflected CRC-32 with no table: start at all ones, shift each bit out to the right, xor
// 0xEDB88320 when the dropped bit was 1, and complement at the end.
uint32_t crc32(const uint8_t* bytes, size_t count) {
  uint32_t reg = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; i++) {
    reg ^= bytes[i];
    for (int k = 0; k < 8; k++) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return ~reg;
}

// The state of one entry's pass: where the file is read, the 16-bit bit
// reader, the password cursor and what has been handed on.
struct Decoder::Pass {
  Decoder& d;
  const uint8_t* file;
  size_t file_size;
  const Entry& entry;
  uint64_t position;
  // Counts the entry's data bytes not yet taken; once it reaches zero, fetch_data_byte reads no
  // more file bytes.
  uint32_t data_left;
  size_t password_cursor = 0;
  std::vector<uint8_t> output;
  std::vector<uint64_t> window_positions;

  // Bit reader: bit_buffer shows the next 16 bits; pending_bits holds the
  // fetched byte's bits not yet shifted in, in its top bit_count bits.
  uint16_t bit_buffer = 0;
  uint8_t pending_bits = 0;
  // Always 0 to 7 between calls, because fill_bits leaves 8 - m with m at least 1.
  int bit_count = 0;
  uint16_t block_remaining = 0;

  Pass(Decoder& decoder, const uint8_t* file_bytes, size_t size, size_t data_start, const Entry& e)
      : d(decoder), file(file_bytes), file_size(size), entry(e), position(data_start),
        data_left(e.compressed_size) {}

  // The key byte is the password character at the cursor, and the cursor wraps to 0 after the last
  // character; with password "AB" the keys run 'A', 'B', 'A'.
  uint8_t ungarble(uint8_t byte) {
    const std::string& password = entry.password;
    uint8_t key = password_cursor < password.size() ? uint8_t(password[password_cursor]) : 0;
    password_cursor++;
    if (password_cursor >= password.size()) password_cursor = 0;
    return uint8_t(byte ^ uint8_t(entry.password_modifier + key));
  }

  void sink(const uint8_t* bytes, size_t count) {
    // Only full windows record a position, so the final short piece from decode_window, or a short
    // stored piece, leaves no entry.
    if (count == size_t(kWindowSize)) window_positions.push_back(position);
    output.insert(output.end(), bytes, bytes + count);
  }

  // ---- bits ------------------------------------------------------------------

  // A data byte while there are any (0xFF past the end of the file), then
  // zero bytes without reading; ungarbled either way for a garbled entry.
  uint8_t fetch_data_byte() {
    uint8_t byte = 0;
    if (data_left > 0) {
      data_left--;
      if (position < file_size)
        byte = file[position++];
      else
        byte = 0xFF;
    }
    // The zero bytes past the data are ungarbled too, so the password cursor keeps advancing
    // through them.
    if (entry.garbled) byte = ungarble(byte);
    return byte;
  }

  // Shifts n new bits (0 to 16) into bit_buffer. Pending bits are used first, then whole bytes,
  // and the last byte's unused low bits become pending. For example, fill_bits(16) from empty
  // takes two bytes and leaves bit_count 0.
  void fill_bits(int n) {
    if (n <= bit_count) {
      bit_buffer = uint16_t((uint32_t(bit_buffer) << n) | (uint32_t(pending_bits) >> (8 - n)));
      pending_bits = uint8_t(uint32_t(pending_bits) << n);
      bit_count -= n;
      return;
    }
    bit_buffer = uint16_t((uint32_t(bit_buffer) << bit_count) | (uint32_t(pending_bits) >> (8 - bit_count)));
    int m = n - bit_count;
    for (;;) {
      uint8_t b = fetch_data_byte();
      if (m > 8) {
        bit_buffer = uint16_t((uint32_t(bit_buffer) << 8) | b);
        m -= 8;
        continue;
      }
      bit_buffer = uint16_t((uint32_t(bit_buffer) << m) | (uint32_t(b) >> (8 - m)));
      pending_bits = uint8_t(uint32_t(b) << m);
      bit_count = 8 - m;
      return;
    }
  }

  uint16_t get_bits(int n) {
    // Returns the top n bits before refilling; get_bits(0) is 0 and consumes nothing.
    uint16_t value = n == 0 ? 0 : uint16_t(bit_buffer >> (16 - n));
    fill_bits(n);
    return value;
  }

  // ---- code tables -------------------------------------------------------------

  void make_code_table(int n, const uint8_t* lengths, int table_bits, uint16_t* table, int table_size) {
    // count[length] is the number of symbols with each code length; length 0 means the symbol is
    // absent.
    uint32_t count[17] = {};
    for (int s = 0; s < n; s++) {
      if (lengths[s] > 16) throw BadData{};
      if (lengths[s] != 0) count[lengths[s]]++;
    }
    uint16_t start[18];
    start[1] = 0;
    for (int length = 1; length <= 16; length++)
      start[length + 1] = uint16_t(start[length] + (count[length] << (16 - length)));
    // The code space must come to 0 modulo 65536, as a complete prefix code does; a code space
    // that is not full is refused.
    if (start[17] != 0) throw BadData{};

    int shift = 16 - table_bits;
    uint32_t weight[17];
    for (int length = 1; length <= table_bits; length++) {
      // Rescales each length's first code from 16 bits to a table index; a code of that length
      // fills 2^(table_bits - length) slots.
      start[length] = uint16_t(start[length] >> shift);
      weight[length] = 1u << (table_bits - length);
    }
    for (int length = table_bits + 1; length <= 16; length++) weight[length] = 1u << (16 - length);

    // Slots past the last short code are roots for long codes and must start at 0, which means "no
    // node yet".
    int tail = start[table_bits + 1] >> shift;
    if (tail != 0)
      for (int k = tail; k < table_size; k++) table[k] = 0;

    int avail = n;
    // Selects the first code bit below the table index; for table_bits 12 that is bit 3. The code
    // is then shifted left once per tree level.
    uint32_t mask = 1u << (15 - table_bits);
    for (int s = 0; s < n; s++) {
      int length = lengths[s];
      if (length == 0) continue;
      uint32_t k = start[length];
      start[length] = uint16_t(k + weight[length]);
      if (length <= table_bits) {
        if (k + weight[length] > uint32_t(table_size)) throw BadData{};
        for (uint32_t e = k; e < k + weight[length]; e++) table[e] = uint16_t(s);
        continue;
      }
      uint16_t* slot = &table[k >> shift];
      // One tree level per code bit beyond table_bits; right for a 1 bit, left for a 0 bit, ending
      // in the symbol itself.
      for (int step = 0; step < length - table_bits; step++) {
        if (*slot == 0) {
          if (avail >= kTreeNodes) throw BadData{};
          d.left_[avail] = 0;
          d.right_[avail] = 0;
          *slot = uint16_t(avail++);
        }
        uint16_t node = *slot;
        if (node >= kTreeNodes) throw BadData{};
        slot = (k & mask) ? &d.right_[node] : &d.left_[node];
        k = (k << 1) & 0xFFFF;
      }
      *slot = uint16_t(s);
    }
  }

  // Follows the trees from `node` with the bits of bit_buffer from
  // `first_bit` down; a code is at most 16 bits long.
  uint16_t walk(uint16_t node, int symbol_count, int first_bit) {
    int bit = first_bit;
    while (node >= symbol_count) {
      // Runs out of look-ahead bits or reaches a node number outside the tree only on damaged
      // tables.
      if (bit < 0 || node >= kTreeNodes) throw BadData{};
      node = ((bit_buffer >> bit) & 1) ? d.right_[node] : d.left_[node];
      bit--;
    }
    return node;
  }

  void read_pt_lengths(int symbol_count, int count_bits, int zero_run_position) {
    int n = get_bits(count_bits);
    // A count of 0 means a single symbol: every slot gives it, and its length 0 makes the caller's
    // fill_bits consume nothing.
    if (n == 0) {
      uint16_t value = get_bits(count_bits);
      if (value >= symbol_count) throw BadData{};
      for (int s = 0; s < symbol_count; s++) d.pt_lengths_[s] = 0;
      for (uint16_t& e : d.pt_table_) e = value;
      return;
    }
    if (n > kPretreeSymbols) throw BadData{};
    int i = 0;
    while (i < n) {
      int x = bit_buffer >> 13;
      // A 3-bit length of 7 grows by one for each following 1 bit. The fill then takes 3 bits, the
      // 1 bits and the closing 0, for example 5 bits for length 8.
      if (x == 7) {
        for (int bit = 12; bit >= 0 && ((bit_buffer >> bit) & 1); bit--) x++;
        if (x > 16) throw BadData{};
      }
      fill_bits(x < 7 ? 3 : x - 3);
      d.pt_lengths_[i++] = uint8_t(x);
      // Only the pretree (position 3) has a 2-bit run of 0 to 3 zero lengths after its third
      // length; -1 never matches.
      if (i == zero_run_position)
        for (int run = get_bits(2); run > 0; run--) d.pt_lengths_[i++] = 0;
    }
    while (i < symbol_count) d.pt_lengths_[i++] = 0;
    make_code_table(symbol_count, d.pt_lengths_, 8, d.pt_table_, 256);
  }

  void read_c_lengths() {
    int n = get_bits(9);
    if (n == 0) {
      uint16_t value = get_bits(9);
      if (value >= kCharSymbols) throw BadData{};
      for (uint8_t& length : d.c_lengths_) length = 0;
      for (uint16_t& e : d.c_table_) e = value;
      return;
    }
    if (n > kCharSymbols) throw BadData{};
    int i = 0;
    while (i < n) {
      uint16_t x = walk(d.pt_table_[bit_buffer >> 8], kPretreeSymbols, 7);
      // The pretree code is consumed before any run bits are read behind it.
      fill_bits(d.pt_lengths_[x]);
      if (x <= 2) {
        // Pretree symbol 0 gives one zero length, 1 gives 3 to 18 zeros (4 bits + 3), 2 gives 20
        // to 531 zeros (9 bits + 20), and 3 to 18 give lengths 1 to 16.
        int run = x == 0 ? 1 : x == 1 ? get_bits(4) + 3 : get_bits(9) + 20;
        if (i + run > kCharSymbols) throw BadData{};
        while (run-- > 0) d.c_lengths_[i++] = 0;
      } else {
        d.c_lengths_[i++] = uint8_t(x - 2);
      }
    }
    while (i < kCharSymbols) d.c_lengths_[i++] = 0;
    make_code_table(kCharSymbols, d.c_lengths_, 12, d.c_table_, 4096);
  }

  // ---- the window decoder ---------------------------------------------------------

  uint16_t decode_char() {
    if (block_remaining == 0) {
      // A count of 0 wraps through the decrement below to 65535, so that block runs 65536 symbols.
      block_remaining = get_bits(16);
      // The pretree must be read before the character lengths that it codes; the position tree
      // then overwrites pt_lengths_ and pt_table_.
      read_pt_lengths(kPretreeSymbols, 5, 3);
      read_c_lengths();
      read_pt_lengths(kPositionSymbols, 5, -1);
    }
    block_remaining--;
    // The top 12 look-ahead bits index the table, and walk continues from bit 3 for codes of 13 to
    // 16 bits.
    uint16_t s = walk(d.c_table_[bit_buffer >> 4], kCharSymbols, 3);
    fill_bits(d.c_lengths_[s]);
    return s;
  }

  uint32_t decode_position() {
    uint16_t p = walk(d.pt_table_[bit_buffer >> 8], kPositionSymbols, 7);
    fill_bits(d.pt_lengths_[p]);
    if (p == 0) return 0;
    // Symbol p gives 2^(p-1) plus p-1 extra bits: p = 1 gives 1, and p = 5 gives 16 to 31.
    return (1u << (p - 1)) + get_bits(p - 1);
  }

  void decode_window() {
    block_remaining = 0;
    bit_buffer = 0;
    pending_bits = 0;
    bit_count = 0;
    fill_bits(16);
    // Read as signed, so an original size of 2^31 or more is negative and nothing is decoded.
    const int64_t total = int32_t(entry.original_size);
    int64_t produced = 0;
    // The write index starts at 0 for every entry, while the window's bytes stay as earlier
    // entries left them.
    int r = 0;
    uint8_t* window = d.window_;
    while (produced < total) {
      uint16_t s = decode_char();
      if (s < 256) {
        window[r++] = uint8_t(s);
        produced++;
        if (r == kWindowSize) {
          r = 0;
          sink(window, kWindowSize);
        }
        continue;
      }
      // Symbols 256 to 509 are match lengths 3 to 256. The whole length counts toward produced,
      // even past total.
      int length = s - 253;
      produced += length;
      uint32_t distance = decode_position();
      // Only damaged data gives a distance past the window: the source is
      // kept inside it.
      if (distance >= uint32_t(kWindowSize)) distance %= kWindowSize;
      // Distance 0 copies the byte just written: with r = 5, q starts at 4. Copying byte by byte
      // lets a match overlap the bytes it is writing.
      int q = r - int(distance) - 1;
      if (q < 0) q += kWindowSize;
      while (length-- > 0) {
        window[r++] = window[q++];
        if (r == kWindowSize) {
          r = 0;
          sink(window, kWindowSize);
        }
        if (q == kWindowSize) q = 0;
      }
    }
    if (r != 0) sink(window, size_t(r));
  }

  // ---- the stored copy -------------------------------------------------------------

  void copy_stored() {
    // Read as signed, so a size of 2^31 or more copies nothing.
    while (int32_t(data_left) > 0) {
      uint32_t n = data_left < uint32_t(kWindowSize) ? data_left : uint32_t(kWindowSize);
      // Taken before the check, so on CantRead data_left already excludes the piece, while
      // position stays at its start.
      data_left -= n;
      uint64_t held = position < file_size ? file_size - position : 0;
      if (held < n) throw CantRead{};
      memcpy(d.window_, file + position, n);
      position += n;
      if (entry.garbled)
        for (uint32_t i = 0; i < n; i++) d.window_[i] = ungarble(d.window_[i]);
      sink(d.window_, n);
    }
  }
};

// A new decoder starts with the same zeroed window and tables that reset gives.
Decoder::Decoder() { reset(); }

void Decoder::reset() {
  memset(window_, 0, sizeof window_);
  memset(c_lengths_, 0, sizeof c_lengths_);
  memset(c_table_, 0, sizeof c_table_);
  memset(pt_lengths_, 0, sizeof pt_lengths_);
  memset(pt_table_, 0, sizeof pt_table_);
  memset(left_, 0, sizeof left_);
  memset(right_, 0, sizeof right_);
}

// Each call gets a fresh Pass, but the window, tables and trees carry over from the previous call
// on this decoder.
Result Decoder::decode(const uint8_t* file, size_t file_size, size_t data_start, const Entry& entry) {
  Pass pass(*this, file, file_size, data_start, entry);
  Result result;
  try {
    if (entry.method == 0)
      pass.copy_stored();
    else
      pass.decode_window();
  } catch (const BadData&) {
    result.ending = Ending::kBadData;
  } catch (const CantRead&) {
    result.ending = Ending::kCantRead;
  }
  // Filled on every ending: the output so far, its CRC, and where reading stopped.
  result.output = std::move(pass.output);
  result.window_positions = std::move(pass.window_positions);
  result.crc = crc32(result.output.data(), result.output.size());
  result.position = pass.position;
  result.data_left = pass.data_left;
  return result;
}

}  // namespace reference
