// The code-table builder and the window decoder on an arbitrary entry.
//
// Byte 0 chooses what the rest of the input is:
//   bits 0-1 = 0, 1, 2: code lengths (one byte each, the low 5 bits, so
//     lengths above 16 stay reachable) for the pre-tree (19 symbols, 8-bit
//     table), the position code (17, 8-bit) or the character/length code
//     (510, 12-bit), handed straight to make_code_table.  When the lengths
//     form a complete code, every 16-bit bit pattern is decoded through the
//     table and the trees and compared with the canonical code computed
//     here (symbol, and the code length a table entry carries), so a wrong
//     table is found, not only a wild access.
//   bits 0-1 = 3: one entry, decoded by data_pass as the test command does.
//     Bit 2: garbled (password "Fuzz", modifier in byte 4).  Bit 3: stored
//     (method 0), else method 1 + (bits 6-7 mod 3).  Bit 4: the header claims
//     64 data bytes more than the file holds (an archive cut inside the
//     data).  Bit 5: a text entry.  Bytes 1-3: original_size (low 18 bits, so
//     a run stays short).  Byte 4: password_modifier.  Bytes 5-8: file_crc
//     (little-endian).  The rest: the data.
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/crc32.h"
#include "decode/bit_reader.h"
#include "decode/code_tables.h"
#include "decode/data_pass.h"
#include "extract/extract.h"
#include "harness.h"

namespace {

const uint8_t* input;
size_t input_size;

// ---- code tables -----------------------------------------------------------

int symbol_count;
int table_bits;
uint16_t* table;
int table_size;
uint8_t* lengths;

void build_table() { make_code_table(symbol_count, lengths, table_bits, table, table_size); }

bool complete_code;
uint16_t expected[1 << 16];  // symbol for each 16-bit pattern

void decode_every_pattern() {
  for (uint32_t v = 0; v < (1u << 16); v++) {
    uint16_t entry = table[v >> (16 - table_bits)];
    uint16_t s = walk_code_tree(entry_value(entry), uint64_t(v) << 48, symbol_count, table_bits);
    if (s != expected[v]) __builtin_trap();
    // The decode loop takes a short code's length from its entry; a longer
    // code's entry is a tree node and carries none.
    int length = lengths[s];
    bool right = length <= table_bits ? entry_length(entry) == length
                                      : entry_value(entry) >= symbol_count && entry_length(entry) == 0;
    if (!right) __builtin_trap();
  }
}

void fuzz_code_table(int kind) {
  static const int counts[] = {PRETREE_SYMBOLS, POSITION_SYMBOLS, CHAR_SYMBOLS};
  symbol_count = counts[kind];
  table_bits = kind == 2 ? C_TABLE_BITS : PT_TABLE_BITS;
  table = kind == 2 ? c_lookup : pt_lookup;
  table_size = kind == 2 ? C_TABLE_SIZE : PT_TABLE_SIZE;
  lengths = kind == 2 ? c_lengths : pt_lengths;
  for (int s = 0; s < symbol_count; s++)
    lengths[s] = s + 1 < int(input_size) ? uint8_t(input[s + 1] & 0x1F) : 0;

  // The canonical code: by length, then by symbol, most significant bit first.
  uint32_t count[MAX_CODE_LENGTH + 1] = {};
  bool in_range = true;
  uint64_t kraft = 0;  // sum of 2^(16 - length): 65536 for a complete code
  for (int s = 0; s < symbol_count; s++) {
    if (lengths[s] > MAX_CODE_LENGTH) {
      in_range = false;
      continue;
    }
    if (lengths[s] != 0) {
      count[lengths[s]]++;
      kraft += 1u << (16 - lengths[s]);
    }
  }
  complete_code = in_range && kraft == (1u << 16);
  if (complete_code) {
    uint32_t next[MAX_CODE_LENGTH + 2] = {};
    for (int L = 1; L <= MAX_CODE_LENGTH; L++) next[L + 1] = (next[L] + count[L]) << 1;
    for (int s = 0; s < symbol_count; s++) {
      int L = lengths[s];
      if (L == 0) continue;
      uint32_t code = next[L]++;
      uint32_t from = code << (16 - L), to = (code + 1) << (16 - L);
      for (uint32_t v = from; v < to; v++) expected[v] = uint16_t(s);
    }
  }

  int status = harness_guarded(build_table);
  // A complete code must be accepted and decode exactly as the canonical
  // code; anything else may be refused ("Bad file data") but must not touch
  // memory outside the tables.
  if (complete_code) {
    if (status != -1) __builtin_trap();
    if (harness_guarded(decode_every_pattern) != -1) __builtin_trap();
  }
}

// ---- one entry -----------------------------------------------------------------

size_t data_size;
bool stored_plain;  // stored, not garbled, not cut: the output is the data
bool no_indicator;
int capture_handle = -1;

void decode_entry() {
  if (!archive_open(harness_file_path())) __builtin_trap();
  archive_start_data(header.compressed_size);
  // The bytes handed on, through the extraction's own output, are compared
  // with the reference decoder's.
  capture_handle = harness_captured_output_handle();
  const OutputSink* sink = output_file_sink(capture_handle, (header.file_type & 1) != 0,
                                            header.file_type == TYPE_TEXT && header.host_os != HOST_MSDOS);
  data_pass("Fuzz", no_indicator, sink);
}

void fuzz_entry() {
  uint8_t control = input[0];
  constexpr size_t FIELDS = 8;
  uint8_t field[FIELDS] = {};
  for (size_t i = 1; i <= FIELDS && i < input_size; i++) field[i - 1] = input[i];
  const uint8_t* data = input_size > FIELDS + 1 ? input + FIELDS + 1 : input;
  data_size = input_size > FIELDS + 1 ? input_size - FIELDS - 1 : 0;

  no_indicator = (control & 0x80) != 0;
  header.garbled = (control & 0x04) != 0;
  header.header_flags = header.garbled ? FLAG_GARBLED : 0;
  header.method = (control & 0x08) ? 0 : uint16_t(1 + ((control >> 6) % 3));
  header.file_type = (control & 0x20) ? TYPE_TEXT : TYPE_BINARY;
  header.original_size = (field[0] | field[1] << 8 | uint32_t(field[2]) << 16) & 0x3FFFF;
  header.password_modifier = field[3];
  bool cut = (control & 0x10) != 0;
  header.compressed_size = uint32_t(data_size + (cut ? 64 : 0));
  header.file_crc = field[4] | field[5] << 8 | field[6] << 16 | uint32_t(field[7]) << 24;
  stored_plain = header.method == 0 && !header.garbled && !cut;

  harness_set_file(data, data_size, 0);
  int status = harness_guarded(decode_entry);
  close(capture_handle);
  capture_handle = -1;
  // The reader never goes past the entry's data.
  if (archive_tell() > data_size) __builtin_trap();
  // A stored entry's data passes unchanged.
  if (stored_plain && (status != -1 || data_pass_crc() != crc32_of(data, data_size) || archive_stream.data_left != 0))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  harness_init();
  harness_reset_run_state();
  input = data;
  input_size = size;
  int kind = data[0] & 3;
  if (kind == 3)
    fuzz_entry();
  else
    fuzz_code_table(kind);
  harness_reset_run_state();
  return 0;
}
