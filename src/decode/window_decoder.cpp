#include "decode/window_decoder.h"

#include <cstring>

#include "archive/archive.h"
#include "decode/bit_reader.h"
#include "decode/code_tables.h"
#include "decode/data_pass.h"

// Takes the character/length code whose table entry is `entry`.
__attribute__((always_inline)) static inline uint16_t decode_char_with(BitReader& br, uint16_t entry) {
  uint16_t s = entry_value(entry);
  if (s < CHAR_SYMBOLS) [[likely]] {
    br.consume(entry_length(entry));
    return s;
  }
  s = walk_code_tree(s, br.bits, CHAR_SYMBOLS, C_TABLE_BITS);
  br.consume(c_lengths[s]);
  return s;
}

// The position code, read once per block into entries that give a match's
// distance without a branch.  Symbol 0 is d = 0, 1 is d = 1, and p >= 2 is
// 2^(p-1) plus p-1 extra bits.  The code and its extra bits, read together
// as one number of `total` bits, are code << extra | extra bits; the entry
// carries `total` (low 6 bits) and, above it, the offset that turns that
// number into d: base - (code << extra), negative more often than not.  A
// tree node (a code longer than the table) has total 63, which no code
// reaches, and its node number above.
constexpr int POSITION_TOTAL_BITS = 6;
constexpr uint32_t POSITION_TOTAL_MASK = (1u << POSITION_TOTAL_BITS) - 1;
constexpr uint32_t POSITION_NODE = POSITION_TOTAL_MASK;
static_assert(MAX_CODE_LENGTH + POSITION_SYMBOLS - 2 < int(POSITION_NODE));
static uint32_t position_lookup[PT_TABLE_SIZE];

static uint32_t position_entry(int p, int code_length, uint32_t code) {
  int extra = p <= 1 ? 0 : p - 1;
  uint32_t base = p <= 1 ? uint32_t(p) : 1u << (p - 1);
  uint32_t offset = base - (code << extra);
  return offset << POSITION_TOTAL_BITS | uint32_t(code_length + extra);
}

static void make_position_lookup() {
  for (int k = 0; k < PT_TABLE_SIZE; k++) {
    uint16_t p = entry_value(pt_lookup[k]);
    int length = entry_length(pt_lookup[k]);
    position_lookup[k] = p < POSITION_SYMBOLS ? position_entry(p, length, uint32_t(k) >> (PT_TABLE_BITS - length))
                                              : uint32_t(p) << POSITION_TOTAL_BITS | POSITION_NODE;
  }
}

// A block header: the block's size in character/length symbols (a field of
// 0 stands for 65536), then the three codes.  The reader is taken and given
// back by value, so that the decode loop's copy never has its address taken
// and stays in registers.
static BitReader read_block_header(BitReader reader, uint32_t* symbols) {
  uint32_t size = get_bits(reader, 16);
  *symbols = size != 0 ? size : 65536;
  read_pt_lengths(reader, PRETREE_SYMBOLS, PT_COUNT_BITS, PRETREE_RUN_POSITION);
  read_c_lengths(reader);
  read_pt_lengths(reader, POSITION_SYMBOLS, PT_COUNT_BITS, -1);
  make_position_lookup();
  return reader;
}

// Reads the position code and its extra bits from `bits`, the reader's bits
// before its latest refill, which hold at least the 31 these can take (a
// 16-bit code and up to 15 extra bits), and consumes them from the reader.
// Working on the older bits lets the lookup start while the refill is still
// under way.
__attribute__((always_inline)) static inline uint32_t decode_position_with(BitReader& br, uint64_t bits) {
  uint32_t entry = position_lookup[bits >> (64 - PT_TABLE_BITS)];
  if ((entry & POSITION_TOTAL_MASK) == POSITION_NODE) [[unlikely]] {
    uint16_t p = walk_code_tree(uint16_t(entry >> POSITION_TOTAL_BITS), bits, POSITION_SYMBOLS, PT_TABLE_BITS);
    br.consume(pt_lengths[p]);
    bits <<= pt_lengths[p];
    entry = position_entry(p, 0, 0);
  }
  int total = int(entry & POSITION_TOTAL_MASK);
  // Shifted by 1, then by at most 63, so a total of 0 gives no bits.
  uint32_t code_and_extra = uint32_t(bits >> 1 >> (63 - total));
  br.consume(total);
  // The offset is signed: shifted down with its sign, added modulo 2^32.
  return code_and_extra + uint32_t(int32_t(entry) >> POSITION_TOTAL_BITS);
}

// The output runs in a straight line through RUN_CYCLES window cycles behind
// the window, so a match, whose source lies at most WINDOW_SIZE bytes back,
// never wraps.  Before the first cycle stands the window itself, holding what
// earlier entries left in the circular window's order (a damaged entry may
// copy from it, as the circular window would let it).  When a symbol carries
// the run past its cycle, the full cycle goes to the sink, progress figure
// first (it counts the whole match), and stays where it is until the sink
// releases it; the bytes past it are already the start of the next cycle.
// When the last cycle is full, the sink releases the run, the last cycle
// becomes the window and the bytes past it move to the first cycle.  At the
// entry's end the window takes the last WINDOW_SIZE bytes in circular order.
static uint8_t* const run_start = window + WINDOW_SIZE;
static uint8_t* const run_end = window + (1 + RUN_CYCLES) * WINDOW_SIZE;

// One step of a copy: n bytes loaded, then stored.
template <size_t n>
__attribute__((always_inline)) static inline void copy_step(uint8_t* to, const uint8_t* from) {
  uint8_t step[n];
  memcpy(step, from, n);
  memcpy(to, step, n);
}

// Copies in steps of n bytes, each reading bytes written at least n
// positions earlier (the distance is n or more).  Most matches are short:
// two steps always, a loop for the rest.
template <size_t n>
__attribute__((always_inline)) static inline void copy_in_steps(uint8_t* to, const uint8_t* from, const uint8_t* end) {
  copy_step<n>(to, from);
  copy_step<n>(to + n, from + n);
  for (to += 2 * n, from += 2 * n; to < end; to += n, from += n) copy_step<n>(to, from);
}

// The widest step of a match copy.  Every copy stores two steps at least,
// so past a match of MIN_MATCH bytes it may store 2 * COPY_STEP - MIN_MATCH
// more, and never more than that past any longer one: the run's slack
// (data_pass.h) must hold them.
constexpr int COPY_STEP = 16;
static_assert(2 * COPY_STEP - MIN_MATCH <= MATCH_COPY_OVERRUN);

// Copies a match of `length` (3..256) bytes from `from` (before `to`) to
// `to`, with the result of a forward byte-by-byte copy: when the source runs
// into the bytes being written (distance < length) those bytes are read
// again, so a distance of 1 repeats one byte and 2 a pair.  Stores up to
// MATCH_COPY_OVERRUN bytes past the match, which nothing reads: the run
// behind `to` is not yet written, and its slack takes the rest.
__attribute__((always_inline)) static inline void copy_match(uint8_t* to, const uint8_t* from, int length) {
  uint8_t* const end = to + length;
  size_t distance = size_t(to - from);
  if (distance >= COPY_STEP) {
    copy_in_steps<COPY_STEP>(to, from, end);
  } else if (distance >= 8) {
    copy_in_steps<8>(to, from, end);
  } else if (distance == 1) {
    uint64_t v = from[0] * 0x0101010101010101u;
    memcpy(to, &v, 8);
    memcpy(to + 8, &v, 8);
    to += 16;
    while (to < end) {
      memcpy(to, &v, 8);
      to += 8;
    }
  } else {
    do *to++ = *from++;
    while (to < end);
  }
}

// The decode loop looks the next code up before it tops the reader up.
static_assert(DECODE_LOOP_BITS - MAX_CODE_LENGTH >= C_TABLE_BITS);
static_assert(DECODE_LOOP_BITS - (MAX_CODE_LENGTH + MAX_EXTRA_BITS) >= C_TABLE_BITS);

void decode_window() {
  BitReader br = start_bit_reader();  // in registers for the loop
  show_progress(0);
  // The sizes compare as signed 32-bit numbers; the output is counted in 64
  // bits because a damaged entry's last match may run up to 255 bytes past
  // a total just under 2^31.
  const int64_t total = int32_t(header.original_size);
  int64_t done = 0;  // output bytes before the current cycle
  uint8_t* cycle = run_start;
  uint8_t* out = cycle;
  // Symbols left in the block (block_remaining).
  uint32_t left = 0;
  while (done + (out - cycle) < total) {
    if (left == 0) br = read_block_header(br, &left);
    // Until the block, the cycle or the entry ends; a whole match is copied
    // even when it runs past the last two.
    uint8_t* const cycle_end = cycle + WINDOW_SIZE;
    uint8_t* stop = cycle_end;
    if (total - done < WINDOW_SIZE) stop = cycle + (total - done);
    // Each symbol starts with at least DECODE_LOOP_BITS valid bits, enough
    // for a code, a position code and its extra bits (SYMBOL_MAX_BITS), and
    // with its table entry loaded.
    br.top_up(DECODE_LOOP_BITS);
    uint16_t entry = c_lookup[br.peek(C_TABLE_BITS)];
    while (left != 0 && out < stop) {
      left--;
      uint16_t s = decode_char_with(br, entry);
      if (s < MATCH_SYMBOL_BASE) {
        // A literal took at most MAX_CODE_LENGTH bits, so the next code's
        // table bits are there already: the refill only adds bits behind
        // them, and the next lookup need not wait for it.
        entry = c_lookup[br.peek(C_TABLE_BITS)];
        *out++ = uint8_t(s);
        br.top_up(DECODE_LOOP_BITS);
        continue;
      }
      int length = s - LENGTH_OFFSET;
      // The code took at most MAX_CODE_LENGTH bits: what is left holds the
      // position code and its extra bits (see the budgets in bit_reader.h).
      uint64_t bits = br.bits;
      br.top_up(DECODE_LOOP_BITS);
      uint32_t d = decode_position_with(br, bits);
      if (d >= uint32_t(WINDOW_SIZE)) d %= WINDOW_SIZE;  // damaged data only
      copy_match(out, out - d - 1, length);
      out += length;
      // The top-up before the position left DECODE_LOOP_BITS at least, and
      // the position took at most 31: the next table bits are there.
      entry = c_lookup[br.peek(C_TABLE_BITS)];
      br.top_up(DECODE_LOOP_BITS);
    }
    if (out >= cycle_end) {
      show_progress(uint32_t(done + (out - cycle)));
      data_sink_kept(cycle, WINDOW_SIZE);
      cycle = cycle_end;
      done += WINDOW_SIZE;
      if (cycle == run_end) {
        data_sink_release();
        memcpy(window, cycle - WINDOW_SIZE, WINDOW_SIZE);
        size_t over = size_t(out - cycle);
        memcpy(run_start, cycle, over);
        cycle = run_start;
        out = cycle + over;
      }
    }
  }
  finish_bit_reader(br);
  uint32_t rest = uint32_t(out - cycle);
  if (rest != 0) data_sink_kept(cycle, rest);
  // The part-cycle, and after it the rest of the cycle before (already there
  // when that cycle is the window itself).
  if (cycle != run_start) memcpy(window + rest, cycle - WINDOW_SIZE + rest, WINDOW_SIZE - rest);
  memcpy(window, cycle, rest);
}

void reset_decoder_state() {
  memset(window, 0, sizeof window);
  memset(c_lengths, 0, sizeof c_lengths);
  memset(c_lookup, 0, sizeof c_lookup);
  memset(pt_lengths, 0, sizeof pt_lengths);
  memset(pt_lookup, 0, sizeof pt_lookup);
  memset(tree_left, 0, sizeof tree_left);
  memset(tree_right, 0, sizeof tree_right);
  memset(position_lookup, 0, sizeof position_lookup);
}
