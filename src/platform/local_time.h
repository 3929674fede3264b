// Local time in the run's zone (time_zone.h), both ways, and the DOS
// date-times of the archive.  "Local seconds" count the wall-clock time of
// the zone as if it were UTC: seconds since 1970-01-01 00:00:00 local.
#pragma once
#include <cstdint>

// The local wall-clock time at an instant (as localtime_r).
int64_t local_seconds_at(int64_t utc_seconds);

// The instant a local wall-clock time names (as mktime with tm_isdst = -1):
//  - a time that occurs twice (clocks turned back) is its first occurrence,
//    in the offset in force before the change;
//  - a time that never occurs (clocks turned forward) is read in one of the
//    two offsets around the gap: the one that gives a daylight-saving time
//    when exactly one of them does (as the C library picks), else the offset
//    before the change.
int64_t utc_seconds_of_local(int64_t local_seconds);

// A DOS date-time (see date_time.h) read as local time; its fields are not
// range-checked, and carry over as mktime's do (month 13 is January of the
// next year, day 0 the last day of the month before, hour 24 the next day).
int64_t utc_seconds_of_dos_date_time(uint32_t dos_date_time);

// The DOS date-time of an instant in local time, seconds halved; an instant
// before 1980-01-01 00:00:00 or after 2107-12-31 23:59:58 local gives that
// nearest one.
uint32_t dos_date_time_at(int64_t utc_seconds);
