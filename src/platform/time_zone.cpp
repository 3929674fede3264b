// The zone: UTC, a POSIX rule, or a TZif file kept whole and read in place.
//
// A TZif file (all numbers big-endian):
//   header   "TZif", version ('\0' for 1, else '2', '3', ...), 15 bytes
//            unused, then six 32-bit counts: isutcnt, isstdcnt, leapcnt,
//            timecnt, typecnt, charcnt
//   data     timecnt transition times (4 bytes each in the first block),
//            timecnt type indices (1 byte), typecnt types (32-bit offset
//            east, daylight flag, abbreviation index), charcnt bytes of
//            abbreviations, leapcnt leap records (time, correction),
//            isstdcnt and isutcnt flag bytes
// From version 2 on a second header and data block follow with 8-byte times,
// then a footer: a POSIX rule between two line feeds, for the times after
// the last transition.  The program reads the second block when there is one.
#include "platform/time_zone.h"

#include <cstring>

#include "platform/system_calls.h"
#include "platform/time_zone_rule.h"

namespace {

enum class ZoneKind { UTC, RULE, FILE };

constexpr uint32_t HEADER_SIZE = 44;
constexpr uint32_t MAGIC = 0x545A6966;  // "TZif"
constexpr uint32_t TYPE_RECORD_SIZE = 6;
// Real zone files are a few KB; anything this large is not one.
constexpr size_t MAX_ZONE_FILE = 65536;

bool selected;
ZoneKind kind = ZoneKind::UTC;
ZoneRule rule;       // kind RULE, or the file's footer when has_footer
bool has_footer;

uint8_t file_bytes[MAX_ZONE_FILE];
// Inside file_bytes, checked to lie within the file when it was read.
const uint8_t* transition_times;
uint32_t time_width;  // 4 or 8
uint32_t transition_count;
const uint8_t* transition_types;
const uint8_t* type_records;
uint8_t first_standard_type;  // for times before the first transition

uint32_t read_be32(const uint8_t* bytes) {
  uint32_t value;
  memcpy(&value, bytes, sizeof value);
  return __builtin_bswap32(value);
}

int64_t transition_time(uint32_t index) {
  const uint8_t* bytes = transition_times + size_t(index) * time_width;
  if (time_width == 4) return int32_t(read_be32(bytes));
  uint64_t value;
  memcpy(&value, bytes, sizeof value);
  return int64_t(__builtin_bswap64(value));
}

ZoneOffset type_offset(uint8_t type) {
  const uint8_t* record = type_records + size_t(type) * TYPE_RECORD_SIZE;
  return {int32_t(read_be32(record)), record[4] != 0};
}

// The size of a data block whose header starts at `header`: each of the six
// counts times the bytes of its item (isutcnt and isstdcnt 1, leapcnt a
// time and 4, timecnt a time and 1, typecnt 6, charcnt 1).
uint64_t data_block_size(const uint8_t* header, uint32_t width) {
  static const uint8_t ITEM_BYTES[6] = {1, 1, 4, 1, TYPE_RECORD_SIZE, 1};
  uint64_t size = 0;
  for (int i = 0; i < 6; i++)
    size += uint64_t(read_be32(header + 20 + 4 * i)) * (ITEM_BYTES[i] + (i == 2 || i == 3 ? width : 0));
  return size;
}

bool parse_zone_file(size_t size) {
  const uint8_t* header = file_bytes;
  if (size < HEADER_SIZE || read_be32(header) != MAGIC) return false;
  uint64_t data = HEADER_SIZE;
  time_width = 4;
  if (header[4] >= '2') {
    data += data_block_size(header, 4);
    if (data + HEADER_SIZE > size || read_be32(file_bytes + data) != MAGIC) return false;
    header = file_bytes + data;
    data += HEADER_SIZE;
    time_width = 8;
  }
  uint64_t footer = data + data_block_size(header, time_width);
  uint32_t type_count = read_be32(header + 36);
  if (footer > size || type_count == 0) return false;
  transition_count = read_be32(header + 32);
  transition_times = file_bytes + data;
  transition_types = transition_times + size_t(transition_count) * time_width;
  type_records = transition_types + transition_count;
  for (uint32_t i = 0; i < transition_count; i++)
    if (transition_types[i] >= type_count) return false;
  first_standard_type = 0;
  for (uint32_t type = type_count; type-- > 0;)
    if (type < 256 && !type_offset(uint8_t(type)).daylight) first_standard_type = uint8_t(type);

  has_footer = false;
  if (time_width == 8 && footer < size && file_bytes[footer] == '\n') {
    // The rule ends at the next line feed, made the end of the text here.
    char* rule_text = reinterpret_cast<char*>(file_bytes + footer + 1);
    char* line_end = static_cast<char*>(memchr(rule_text, '\n', size - footer - 1));
    if (line_end != nullptr) {
      *line_end = '\0';
      has_footer = parse_zone_rule(rule_text, &rule);
    }
  }
  return true;
}

bool load_zone_file(const char* path) {
  long handle = sys_openat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0);
  if (handle < 0) return false;
  size_t size = 0;
  for (;;) {
    long got = sys_read(int(handle), file_bytes + size, sizeof file_bytes - size);
    if (got == -EINTR) continue;
    if (got <= 0) {
      sys_close(int(handle));
      return got == 0 && parse_zone_file(size);
    }
    size += size_t(got);
    if (size == sizeof file_bytes) {  // too large to be a zone file
      sys_close(int(handle));
      return false;
    }
  }
}

// A zone name under the system's zone directory, or an absolute path.
bool load_named_zone(const char* name) {
  if (name[0] == '/') return load_zone_file(name);
  static const char ZONE_DIRECTORY[] = "/usr/share/zoneinfo/";
  char path[1024];
  size_t name_length = strlen(name);
  if (sizeof ZONE_DIRECTORY + name_length > sizeof path) return false;
  memcpy(path, ZONE_DIRECTORY, sizeof ZONE_DIRECTORY - 1);
  memcpy(path + sizeof ZONE_DIRECTORY - 1, name, name_length + 1);
  return load_zone_file(path);
}

ZoneOffset file_offset_at(int64_t utc_seconds) {
  if (transition_count == 0 || utc_seconds < transition_time(0)) return type_offset(first_standard_type);
  if (has_footer && utc_seconds >= transition_time(transition_count - 1))
    return zone_rule_offset_at(rule, utc_seconds);
  // The last transition at or before the instant.
  uint32_t low = 0, high = transition_count;  // time(low) <= instant < time(high)
  while (high - low > 1) {
    uint32_t middle = low + (high - low) / 2;
    if (transition_time(middle) <= utc_seconds)
      low = middle;
    else
      high = middle;
  }
  return type_offset(transition_types[low]);
}

}  // namespace

void time_zone_select(const char* tz_value) {
  selected = true;
  kind = ZoneKind::UTC;
  if (tz_value == nullptr) {
    if (load_zone_file("/etc/localtime")) kind = ZoneKind::FILE;
    return;
  }
  if (tz_value[0] == ':') tz_value++;
  if (tz_value[0] == '\0') return;
  if (load_named_zone(tz_value))
    kind = ZoneKind::FILE;
  else if (parse_zone_rule(tz_value, &rule))
    kind = ZoneKind::RULE;
}

ZoneOffset time_zone_offset_at(int64_t utc_seconds) {
  if (!selected) time_zone_select(sys_environment("TZ"));
  if (kind == ZoneKind::FILE) return file_offset_at(utc_seconds);
  if (kind == ZoneKind::RULE) return zone_rule_offset_at(rule, utc_seconds);
  return {0, false};
}
