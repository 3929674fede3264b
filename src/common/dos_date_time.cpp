#include "common/dos_date_time.h"

#include "platform/calendar.h"
#include "platform/local_time.h"

namespace {

constexpr int64_t DAY = 86400;

char* put_digits(char* out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; i--) {
    out[i] = char('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

}  // namespace

// Same text as "%04u-%02u-%02u %02u:%02u:%02u"; every field fits its width.
void format_date_time(char* destination, uint32_t value) {
  const uint32_t fields[] = {dos_year(value), dos_month(value),  dos_day(value),
                             dos_hour(value), dos_minute(value), dos_second(value)};
  static const char separators[] = "-- ::";
  char* p = destination;
  for (int i = 0; i < 6; i++) {
    p = put_digits(p, fields[i], i == 0 ? 4 : 2);
    *p++ = separators[i];
  }
  p[-1] = '\0';
}

// Fields carry over as mktime's do: month 0..15 is month - 1 counted from
// January of the year (so 0 is December before, 13 January after), and
// seconds past 59 (the fields 30 and 31) are added to the instant of
// second 59 (which can differ from the instant of the next minute at a
// change of offset).
int64_t utc_seconds_of_dos_date_time(uint32_t value) {
  uint32_t months = dos_month(value) + 11;  // months from January of the year before
  int64_t days = days_from_civil(dos_year(value) - 1 + months / 12, months % 12 + 1, dos_day(value));
  uint32_t second = dos_second(value);
  uint32_t past_59 = second > 59 ? second - 59 : 0;
  int64_t seconds = dos_hour(value) * 3600 + dos_minute(value) * 60 + second - past_59;
  return utc_seconds_of_local(days * DAY + seconds) + past_59;
}

uint32_t dos_date_time_at(int64_t utc_seconds) {
  // An instant far outside the DOS range is brought to its edge first: the
  // zone is asked about instants it knows, and the sums below stay small.
  constexpr int64_t FIRST = days_from_civil(1980, 1, 1) * DAY;
  constexpr int64_t END = days_from_civil(2108, 1, 1) * DAY;
  constexpr int64_t MARGIN = 2 * DAY;  // more than any zone's offset
  if (utc_seconds < FIRST - MARGIN) utc_seconds = FIRST - MARGIN;
  if (utc_seconds > END + MARGIN) utc_seconds = END + MARGIN;
  int64_t local = local_seconds_at(utc_seconds);
  if (local < FIRST) return FIRST_DOS_DATE_TIME;
  if (local >= END) return LAST_DOS_DATE_TIME;
  CivilDate date = civil_from_days(int32_t(local / DAY));
  uint32_t second_of_day = uint32_t(local % DAY);
  return dos_date_time(date.year, date.month, date.day, second_of_day / 3600, second_of_day / 60 % 60,
                       second_of_day % 60);
}
