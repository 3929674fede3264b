// The local time zone: how far local time is ahead of UTC at any instant.
// One zone for the whole run, read at its first use.
#pragma once
#include <cstdint>

struct ZoneOffset {
  int32_t seconds_east;  // local time minus UTC
  bool daylight;         // the zone calls it daylight-saving time
};

// Chooses the zone for a value of TZ, read as the C library reads it:
//   nullptr (TZ unset)       the TZif file /etc/localtime
//   ""                       UTC
//   [:]/a/path               that TZif file
//   [:]Area/Name             /usr/share/zoneinfo/Area/Name
//   a POSIX rule             when no such file can be read ("EST5EDT,M3.2.0,M11.1.0")
// and UTC when none of these can be read.  A TZif file of version 1, 2 or 3
// (or later: they share the layout) gives its transitions, and from the last
// transition on its footer's rule, if it has one.  Leap-second records are
// not applied.
void time_zone_select(const char* tz_value);

// The offset in force at an instant.  The first call in a run selects the
// zone from the environment's TZ, unless time_zone_select has.
ZoneOffset time_zone_offset_at(int64_t utc_seconds);
