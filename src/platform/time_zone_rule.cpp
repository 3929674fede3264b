#include "platform/time_zone_rule.h"

#include "platform/calendar.h"

namespace {

constexpr int32_t HOUR = 3600;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A name: three or more letters, or <...> around three or more letters,
// digits, '+' or '-'.
bool skip_name(const char*& text) {
  bool quoted = *text == '<';
  text += quoted;
  const char* start = text;
  for (char c; ((c = *text | 0x20) >= 'a' && c <= 'z') ||
               (quoted && (is_digit(*text) || *text == '+' || *text == '-'));)
    text++;
  if (text - start < 3 || (quoted && *text != '>')) return false;
  text += quoted;
  return true;
}

// One to three decimal digits; -1 when there is none.
int32_t read_number(const char*& text) {
  int32_t number = -1;
  for (int digits = 0; digits < 3 && is_digit(*text); digits++)
    number = (number < 0 ? 0 : number * 10) + (*text++ - '0');
  return number;
}

// [+-]hh[:mm[:ss]] in seconds.
bool read_clock(const char*& text, int32_t* seconds) {
  bool negative = *text == '-';
  text += negative || *text == '+';
  int32_t total = 0;
  for (int32_t unit = HOUR;; unit /= 60) {
    int32_t part = read_number(text);
    if (part < 0) return false;
    total += part * unit;
    if (unit == 1 || *text != ':') break;
    text++;
  }
  *seconds = negative ? -total : total;
  return true;
}

// Jn, n or Mm.w.d, then an optional /time.
bool read_date(const char*& text, RuleDate* date) {
  date->kind = *text == 'J' || *text == 'M' ? *text++ : 'D';
  int32_t day = read_number(text), week = 0, month = 0;
  if (date->kind == 'M') {
    month = day;
    if (month < 1 || month > 12 || *text++ != '.' || (week = read_number(text)) < 1 || week > 5 ||
        *text++ != '.' || (day = read_number(text)) > 6)
      return false;
  }
  if (day < (date->kind == 'J') || day > 365) return false;
  date->day = uint16_t(day);
  date->month = uint8_t(month);
  date->week = uint8_t(week);
  date->seconds = 2 * HOUR;
  if (*text != '/') return true;
  return read_clock(++text, &date->seconds);
}

// The day number (see calendar.h) on which `date` falls in `year`.
int32_t rule_day(const RuleDate& date, uint32_t year) {
  // Jn never counts February 29: J59 is February 28, J60 March 1.
  if (date.kind == 'J')
    return date.day < 60 ? days_from_civil(year, 1, date.day) : days_from_civil(year, 3, date.day - 59);
  if (date.kind == 'D') return days_from_civil(year, 1, date.day + 1u);
  int32_t first = days_from_civil(year, date.month, 1);
  int32_t month_length = days_from_civil(year, date.month + 1u, 1) - first;
  int32_t offset = int32_t((date.day + 7 - weekday_of_days(first)) % 7);  // the first such weekday
  for (int week = 1; week < date.week && offset + 7 < month_length; week++) offset += 7;
  return first + offset;
}

}  // namespace

bool parse_zone_rule(const char* text, ZoneRule* rule) {
  int32_t west;
  if (!skip_name(text) || !read_clock(text, &west)) return false;
  rule->standard_east = -west;
  rule->has_daylight = *text != '\0';
  if (!rule->has_daylight) return true;
  if (!skip_name(text)) return false;
  rule->daylight_east = rule->standard_east + HOUR;
  if (*text != ',' && *text != '\0') {
    if (!read_clock(text, &west)) return false;
    rule->daylight_east = -west;
  }
  if (*text == '\0' || (text[0] == ',' && text[1] == '\0')) {
    rule->start = {'M', 0, 3, 2, 2 * HOUR};
    rule->end = {'M', 0, 11, 1, 2 * HOUR};
    return true;
  }
  return *text++ == ',' && read_date(text, &rule->start) && *text++ == ',' && read_date(text, &rule->end);
}

// The changes of the year that holds the instant in UTC, each the rule's
// local date and time read in the offset in force before the change.  When
// daylight time starts later in the year than it ends (the southern
// hemisphere), it spans the turn of the year.
ZoneOffset zone_rule_offset_at(const ZoneRule& rule, int64_t utc_seconds) {
  if (!rule.has_daylight) return {rule.standard_east, false};
  uint32_t year = civil_from_days(int32_t(utc_seconds / 86400)).year;
  int64_t start = int64_t(rule_day(rule.start, year)) * 86400 + rule.start.seconds - rule.standard_east;
  int64_t end = int64_t(rule_day(rule.end, year)) * 86400 + rule.end.seconds - rule.daylight_east;
  bool daylight = start > end ? (utc_seconds < end || utc_seconds >= start)
                              : (utc_seconds >= start && utc_seconds < end);
  return daylight ? ZoneOffset{rule.daylight_east, true} : ZoneOffset{rule.standard_east, false};
}
