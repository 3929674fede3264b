// DOS date-times: how the archive stores a time, all in one place.
//
// 32 bits, the date above the time:
//   bits 25-31  years since 1980      bits 11-15  hours
//   bits 21-24  month (1-12)          bits  5-10  minutes
//   bits 16-20  day (1-31)            bits  0-4   seconds divided by 2
// Read as local time.  Comparisons of two date-times are plain unsigned
// comparisons of the 32-bit values.  Nothing checks a field's range: a month
// field of 13 shows as 13, and reads as January of the next year.
#pragma once
#include <cstdint>

constexpr uint32_t dos_date_time(uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 0,
                                 uint32_t minute = 0, uint32_t second = 0) {
  return ((year - 1980) & 0x7F) << 25 | (month & 0x0F) << 21 | (day & 0x1F) << 16 | (hour & 0x1F) << 11 |
         (minute & 0x3F) << 5 | ((second / 2) & 0x1F);
}
constexpr uint32_t dos_year(uint32_t value) { return 1980 + (value >> 25); }
constexpr uint32_t dos_month(uint32_t value) { return (value >> 21) & 0x0F; }
constexpr uint32_t dos_day(uint32_t value) { return (value >> 16) & 0x1F; }
constexpr uint32_t dos_hour(uint32_t value) { return (value >> 11) & 0x1F; }
constexpr uint32_t dos_minute(uint32_t value) { return (value >> 5) & 0x3F; }
constexpr uint32_t dos_second(uint32_t value) { return (value & 0x1F) * 2; }

// The range a DOS date-time holds: a file time outside it reads as the
// nearest one it holds.
constexpr uint32_t FIRST_DOS_DATE_TIME = dos_date_time(1980, 1, 1);
constexpr uint32_t LAST_DOS_DATE_TIME = dos_date_time(2107, 12, 31, 23, 59, 58);

// "YYYY-MM-DD HH:MM:SS" (19 characters and a NUL).
constexpr int DATE_TIME_TEXT_SIZE = 20;
void format_date_time(char* destination, uint32_t value);

// A DOS date-time read as local time in the run's zone, as mktime with
// tm_isdst = -1 reads it; the fields carry over as mktime's do (month 13 is
// January of the next year, day 0 the last day of the month before, hour 24
// the next day, seconds 60 and 62 past second 59).  Seconds since 1970 UTC.
int64_t utc_seconds_of_dos_date_time(uint32_t value);

// The DOS date-time of an instant in local time, seconds halved; an instant
// before 1980-01-01 00:00:00 or after 2107-12-31 23:59:58 local gives the
// nearest one.
uint32_t dos_date_time_at(int64_t utc_seconds);
