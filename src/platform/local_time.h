// Local time in the run's zone (time_zone.h), both ways.  "Local seconds"
// count the wall-clock time of the zone as if it were UTC: seconds since
// 1970-01-01 00:00:00 local.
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
