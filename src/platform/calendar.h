// The Gregorian calendar as day numbers: day 0 is 1970-01-01.  The
// arithmetic counts years from March, so that the leap day falls at the end
// of a year, and runs in unsigned 32 bits: exact for every date from
// 0000-03-01 to far beyond any date a file carries; outside that a result is
// wrong but never undefined.
#pragma once
#include <cstdint>

struct CivilDate {
  uint32_t year;
  uint32_t month;  // 1..12
  uint32_t day;    // 1..31
};

// Days from 0000-03-01 to 1970-01-01.
constexpr uint32_t EPOCH_DAY = 719468;

// The day number of a date.  A day past the month's end counts on into the
// next month, and month 13 is January of the next year.
constexpr int32_t days_from_civil(uint32_t year, uint32_t month, uint32_t day) {
  year -= month <= 2;
  uint32_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  return int32_t(year * 365 + year / 4 - year / 100 + year / 400 + day_of_year - EPOCH_DAY);
}

constexpr CivilDate civil_from_days(int32_t days) {
  uint32_t day_number = uint32_t(days) + EPOCH_DAY;
  uint32_t era = day_number / 146097;
  uint32_t day_of_era = day_number - era * 146097;  // 0..146096
  uint32_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  uint32_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  uint32_t month_index = (5 * day_of_year + 2) / 153;  // 0 is March
  uint32_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  return {year_of_era + era * 400 + (month <= 2), month, day_of_year - (153 * month_index + 2) / 5 + 1};
}

// 0 is Sunday; 1970-01-01 was a Thursday.
constexpr uint32_t weekday_of_days(int32_t days) { return (uint32_t(days) + EPOCH_DAY + 3) % 7; }
