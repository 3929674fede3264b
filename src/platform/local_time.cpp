#include "platform/local_time.h"

#include "platform/calendar.h"
#include "platform/time_zone.h"

namespace {

constexpr int64_t DAY = 86400;
// Further than any zone's offset from UTC: an instant this far from a local
// time lies on the same side of every change near that time.
constexpr int64_t BEYOND_ANY_OFFSET = 26 * 3600;

constexpr uint32_t FIRST_DOS_DATE_TIME = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
constexpr uint32_t LAST_DOS_DATE_TIME =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;  // 2107-12-31 23:59:58

}  // namespace

int64_t local_seconds_at(int64_t utc_seconds) {
  return utc_seconds + time_zone_offset_at(utc_seconds).seconds_east;
}

// The local time names an instant t with t + offset(t) = local.  Offsets
// change only at transitions far apart, so the offsets in force a day
// before and a day after bound the candidates: t = local - offset for each.
int64_t utc_seconds_of_local(int64_t local_seconds) {
  ZoneOffset before = time_zone_offset_at(local_seconds - BEYOND_ANY_OFFSET);
  ZoneOffset after = time_zone_offset_at(local_seconds + BEYOND_ANY_OFFSET);
  int64_t in_before = local_seconds - before.seconds_east;
  int64_t in_after = local_seconds - after.seconds_east;
  if (time_zone_offset_at(in_before).seconds_east == before.seconds_east) return in_before;
  if (time_zone_offset_at(in_after).seconds_east == after.seconds_east) return in_after;
  // A gap: in_before lies after the change (daylight if the later offset
  // is), in_after before it.
  return before.daylight && !after.daylight ? in_after : in_before;
}

// Fields carry over as mktime's do: month 0..15 is month - 1 counted from
// January of the year (so 0 is December before, 13 January after), and
// seconds past 59 (the fields 30 and 31) are added to the instant of
// second 59 (which can differ from the instant of the next minute at a
// change of offset).
int64_t utc_seconds_of_dos_date_time(uint32_t dos_date_time) {
  uint32_t months = ((dos_date_time >> 21) & 0x0F) + 11;  // months from January of the year before
  int64_t days = days_from_civil(1979 + (dos_date_time >> 25) + months / 12, months % 12 + 1,
                                 (dos_date_time >> 16) & 0x1F);
  uint32_t second = (dos_date_time & 0x1F) * 2;
  uint32_t past_59 = second > 59 ? second - 59 : 0;
  int64_t seconds = ((dos_date_time >> 11) & 0x1F) * 3600 + ((dos_date_time >> 5) & 0x3F) * 60 + second - past_59;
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
  return (date.year - 1980) << 25 | date.month << 21 | date.day << 16 | (second_of_day / 3600) << 11 |
         (second_of_day / 60 % 60) << 5 | (second_of_day % 60) / 2;
}
