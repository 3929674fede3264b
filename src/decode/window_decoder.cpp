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
// distance (d + 1) with one shift and one addition.  Symbol 0 is d = 0, 1 is
// d = 1, and p >= 2 is 2^(p-1) plus p-1 extra bits.  The code and its extra
// bits, read together as one number of `total` bits, are
// code << extra | extra bits; the entry carries `total` (low 6 bits) and,
// above it, the offset that turns that number into the distance:
// base + 1 - (code << extra), negative more often than not.  Only the common
// positions take this road: codes that fit the table, at least one bit in
// all, and symbols below FAST_POSITION_LIMIT (symbol 16 gives d >= 32768,
// which only damaged data holds).  Every other entry is POSITION_SLOW (a
// tree node, a symbol without bits, symbol 16), read again the plain way.
constexpr int POSITION_TOTAL_BITS = 6;
constexpr uint32_t POSITION_SLOW = 1u << (POSITION_TOTAL_BITS - 1);
constexpr int FAST_POSITION_LIMIT = POSITION_SYMBOLS - 1;
constexpr uint32_t FAST_POSITION_MAX_BITS = PT_TABLE_BITS + (FAST_POSITION_LIMIT - 2);
static_assert(FAST_POSITION_MAX_BITS < POSITION_SLOW);
// The offset, above the total, keeps its sign: code << extra has at most
// FAST_POSITION_MAX_BITS bits.
static_assert(FAST_POSITION_MAX_BITS + 1 < 32 - POSITION_TOTAL_BITS);
static uint32_t position_lookup[PT_TABLE_SIZE];

static void make_position_lookup() {
  for (int k = 0; k < PT_TABLE_SIZE; k++) {
    int p = entry_value(pt_lookup[k]);
    int length = entry_length(pt_lookup[k]);
    int extra = p <= 1 ? 0 : p - 1;
    uint32_t entry = POSITION_SLOW;
    if (p < FAST_POSITION_LIMIT && length + extra != 0) {
      uint32_t base = p <= 1 ? uint32_t(p) : 1u << extra;
      uint32_t code = uint32_t(k) >> (PT_TABLE_BITS - length);
      entry = (base + 1 - (code << extra)) << POSITION_TOTAL_BITS | uint32_t(length + extra);
    }
    position_lookup[k] = entry;
  }
}

// Literal codes of one length that fill most of the code space (data that
// is already compressed has nearly all its literals at 8 bits) let the
// decode loop look two codes up at once: the code after the next one is
// looked up as if the next one had that length, at the same time as the
// next one, and is taken when the guess proves right.  That halves the
// lookups a literal waits for, but a wrong guess costs a mispredicted
// branch, about three lookups' worth: guessing pays when the guess is right
// more than about three times in four, so a block guesses only when literals
// of its most common length fill GUESS_SHARE_PERCENT of the code space (the
// share of symbols they stand for, for a code that fits its data).
constexpr uint32_t NO_GUESS = 63;  // no code has this length
constexpr uint32_t GUESS_SHARE_PERCENT = 80;
static uint32_t guessed_length;  // 1..C_TABLE_BITS, or NO_GUESS

__attribute__((cold)) static void choose_guessed_length() {
  uint32_t share[C_TABLE_BITS + 1] = {};  // in table entries
  for (int symbol = 0; symbol < MATCH_SYMBOL_BASE; symbol++)
    if (c_lengths[symbol] <= C_TABLE_BITS) share[c_lengths[symbol]] += C_TABLE_SIZE >> c_lengths[symbol];
  guessed_length = NO_GUESS;
  for (int length = 1; length <= C_TABLE_BITS; length++)
    if (share[length] >= C_TABLE_SIZE * GUESS_SHARE_PERCENT / 100) guessed_length = length;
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
  choose_guessed_length();
  return reader;
}

// The position the plain way, for the entries the fast road leaves: the
// code (through the trees when longer than the table), then its extra bits.
// Returns d, 0..65535.
static inline uint32_t decode_position_slowly(BitReader& br) {
  uint16_t entry = pt_lookup[br.peek(PT_TABLE_BITS)];
  uint16_t p = entry_value(entry);
  int code_length = entry_length(entry);
  if (p >= POSITION_SYMBOLS) {
    p = walk_code_tree(p, br.bits, POSITION_SYMBOLS, PT_TABLE_BITS);
    code_length = pt_lengths[p];
  }
  br.consume(code_length);
  if (p <= 1) return p;
  int extra = p - 1;
  uint32_t extra_bits = br.peek(extra);
  br.consume(extra);
  return (1u << extra) + extra_bits;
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

// The decode loop sorts codes by their lookup entries alone.  Literals are
// symbols 0..255 and come first, entries carry their value above the code
// length: an entry below LITERAL_ENTRY_LIMIT is a literal whose code fits
// the table (or, for a single-symbol code, takes no bits), one below
// TREE_ENTRY_LIMIT a match, any other a tree node.
constexpr uint32_t LITERAL_ENTRY_LIMIT = uint32_t(MATCH_SYMBOL_BASE) << ENTRY_LENGTH_BITS;
constexpr uint32_t TREE_ENTRY_LIMIT = uint32_t(CHAR_SYMBOLS) << ENTRY_LENGTH_BITS;
// Two entries are both literals when their bits together stay below it.
static_assert((LITERAL_ENTRY_LIMIT & (LITERAL_ENTRY_LIMIT - 1)) == 0);
// The loop consumes a code by its entry (consume_modulo).
static_assert(ENTRY_LENGTH_BITS == int(COUNT_BITS) && POSITION_TOTAL_BITS == int(COUNT_BITS));

// Bit budgets of one turn of the loop, all within the DECODE_LOOP_BITS it
// starts with.  The code after the turn's last one is looked up before the
// next top-up, from the bits that are left, so that the lookup need not wait
// for the refill (the top-up only adds bits behind them).
//
// A burst: up to LITERAL_BURST literals whose codes fit the table, while the
// block and the cycle (or the entry) hold that many more symbols and bytes;
// each is looked up after the one before it is used.  Or, when the block
// guesses a length, one literal and then two more looked up together, the
// second at the guessed length (at most C_TABLE_BITS) past the first.
constexpr int LITERAL_BURST = 3;
static_assert((LITERAL_BURST + 1) * C_TABLE_BITS <= DECODE_LOOP_BITS);
// A literal of any length.
static_assert(MAX_CODE_LENGTH + C_TABLE_BITS <= DECODE_LOOP_BITS);
// A match whose position took the fast road.
static_assert(MAX_CODE_LENGTH + FAST_POSITION_MAX_BITS + C_TABLE_BITS <= DECODE_LOOP_BITS);
// A match with a slow position: up to SYMBOL_MAX_BITS, which may leave fewer
// than C_TABLE_BITS; then the entry says to look the code up again after the
// top-up.  It has a tree node's value, outside the trees, so the fast roads
// never take it.
constexpr uint32_t LOOK_AGAIN_ENTRY = 0xFFFF;
static_assert(LOOK_AGAIN_ENTRY >> ENTRY_LENGTH_BITS > TREE_SIZE - 1);

// Aligned to 64 bytes, so that the loop's place in the processor's
// instruction cache lines and branch slots is the same in every build of the
// program: on its own its place varied the pace of match-heavy data by 2
// to 3 % (64 bytes of room for a steady pace).  Its section comes first in
// the program's code (the linker puts .text.hot before the rest), where that
// alignment costs no padding.
__attribute__((aligned(64), section(".text.hot.decode_window"))) void decode_window() {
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
    if (left == 0) {
      br.normalize();
      br = read_block_header(br, &left);
    }
    // Until the block, the cycle or the entry ends; a whole match is copied
    // even when it runs past the last two.
    uint8_t* const cycle_end = cycle + WINDOW_SIZE;
    uint8_t* stop = cycle_end;
    if (total - done < WINDOW_SIZE) stop = cycle + (total - done);
    // Bursts while LITERAL_BURST more literals fit before both ends; then
    // one symbol at a time up to them, as the format counts them.  Either
    // way the same symbols, in the same order, stop at the same place.
    uint8_t* const burst_stop = stop - (LITERAL_BURST - 1);
    uint32_t burst_entry_limit = LITERAL_ENTRY_LIMIT;
    uint32_t guess = guessed_length;
    uint32_t entry = LOOK_AGAIN_ENTRY;
    for (;;) {
      // Each turn starts with at least DECODE_LOOP_BITS valid bits and with
      // its code's entry loaded (or LOOK_AGAIN_ENTRY).
      br.top_up(DECODE_LOOP_BITS);
      if (left < uint32_t(LITERAL_BURST) || out >= burst_stop) [[unlikely]] {
        if (left == 0 || out >= stop) break;
        burst_entry_limit = 0;
        guess = NO_GUESS;
      }
      if (entry < LITERAL_ENTRY_LIMIT) {
        br.consume_modulo(entry);
        out[0] = uint8_t(entry >> ENTRY_LENGTH_BITS);
        if (guess != NO_GUESS) {
          uint64_t guessed_bits = br.bits << guess;
          entry = c_lookup[br.peek(C_TABLE_BITS)];
          uint32_t guessed = c_lookup[guessed_bits >> (BIT_BUFFER_BITS - C_TABLE_BITS)];
          // Both literals, the first of the guessed length.
          uint32_t mismatch = ((entry ^ guess) & ENTRY_LENGTH_MASK) | ((entry | guessed) & ~(LITERAL_ENTRY_LIMIT - 1));
          if (mismatch == 0) {
            out[1] = uint8_t(entry >> ENTRY_LENGTH_BITS);
            out[2] = uint8_t(guessed >> ENTRY_LENGTH_BITS);
            // Both codes used at once: the bits were shifted by the guessed
            // length for the lookup already.
            VAVEVA_ASSERT(((entry + guessed) & MAX_VALID_BITS) <= (br.count & MAX_VALID_BITS));
            br.bits = guessed_bits << (guessed & MAX_VALID_BITS);
            br.count -= entry + guessed;
            entry = c_lookup[br.peek(C_TABLE_BITS)];
            out += 3;
            left -= 3;
            continue;
          }
        } else {
          entry = c_lookup[br.peek(C_TABLE_BITS)];
        }
        if (entry < burst_entry_limit) {
          br.consume_modulo(entry);
          out[1] = uint8_t(entry >> ENTRY_LENGTH_BITS);
          entry = c_lookup[br.peek(C_TABLE_BITS)];
          if (entry < burst_entry_limit) {
            br.consume_modulo(entry);
            out[2] = uint8_t(entry >> ENTRY_LENGTH_BITS);
            entry = c_lookup[br.peek(C_TABLE_BITS)];
            out += 3;
            left -= 3;
            continue;
          }
          out += 2;
          left -= 2;
        } else {
          out += 1;
          left -= 1;
          if (burst_entry_limit == 0) continue;
        }
        // The burst met a code that is no short literal (a match, most
        // likely), which the block and the cycle still hold (a burst starts
        // with LITERAL_BURST more): on to it at once, past the checks and
        // the test it would meet at the loop's top.  This road is taken
        // after a mispredicted branch, where each instruction counts.
        br.top_up(DECODE_LOOP_BITS);
      }
      left--;
      int length;
      if (entry < TREE_ENTRY_LIMIT) [[likely]] {
        br.consume_modulo(entry);
        length = int(entry >> ENTRY_LENGTH_BITS) - LENGTH_OFFSET;
      } else {
        // A code longer than the table, or an entry to look up again.
        if (entry == LOOK_AGAIN_ENTRY) entry = c_lookup[br.peek(C_TABLE_BITS)];
        uint16_t s = decode_char_with(br, uint16_t(entry));
        if (s < MATCH_SYMBOL_BASE) {
          *out++ = uint8_t(s);
          entry = c_lookup[br.peek(C_TABLE_BITS)];
          continue;
        }
        length = s - LENGTH_OFFSET;
      }
      uint32_t position = position_lookup[br.peek(PT_TABLE_BITS)];
      uint32_t distance;
      if (!(position & POSITION_SLOW)) [[likely]] {
        // The top `total` bits (1..FAST_POSITION_MAX_BITS): a 64-bit shift
        // takes its count modulo 64, and 64 - total is -total modulo 64.
        // The offset is signed: shifted down with its sign, added modulo
        // 2^32.
        distance = uint32_t(br.bits >> (-position & MAX_VALID_BITS)) + uint32_t(int32_t(position) >> POSITION_TOTAL_BITS);
        br.consume_modulo(position);
        entry = c_lookup[br.peek(C_TABLE_BITS)];
        if (distance > uint32_t(WINDOW_SIZE)) distance = (distance - 1) % WINDOW_SIZE + 1;  // damaged data only
      } else {
        br.normalize();
        uint32_t d = decode_position_slowly(br);
        if (d >= uint32_t(WINDOW_SIZE)) d %= WINDOW_SIZE;  // damaged data only
        distance = d + 1;
        entry = br.count >= uint32_t(C_TABLE_BITS) ? c_lookup[br.peek(C_TABLE_BITS)] : LOOK_AGAIN_ENTRY;
      }
      copy_match(out, out - distance, length);
      out += length;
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
  br.normalize();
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
  guessed_length = NO_GUESS;
}
