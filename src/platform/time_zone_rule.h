// A POSIX time zone rule ("EST5EDT,M3.2.0,M11.1.0"): what TZ may hold when
// it names no file, and what a TZif file of version 2 or later says in its
// footer about times after its last transition.
//
//   std offset [dst [offset] [,start[/time],end[/time]]]
// A name is three or more letters, or <...> holding letters, digits, '+'
// and '-'.  An offset is [+-]hh[:mm[:ss]] west of Greenwich (EST5 is five
// hours behind UTC); the daylight offset defaults to one hour ahead of
// standard time.  A date is Jn (day 1..365, never counting February 29), n
// (day 0..365 counting it) or Mm.w.d (weekday d, 0 Sunday, of week w, 5 the
// last, of month m).  A time is [+-]hh[:mm[:ss]] of local time as it is
// before the change, 02:00:00 by default; it may be negative or past 24
// hours (up to 167: the extension of TZif version 3).  Without dates, the
// changes are those of M3.2.0,M11.1.0.  Numbers have at most three digits.
#pragma once
#include <cstdint>

#include "platform/time_zone.h"

struct RuleDate {
  char kind;         // 'J', 'D' (the zero-based n form) or 'M'
  uint16_t day;      // J: 1..365, D: 0..365, M: weekday 0..6
  uint8_t month;     // M only: 1..12
  uint8_t week;      // M only: 1..5
  int32_t seconds;   // time of day of the change
};

struct ZoneRule {
  int32_t standard_east;  // seconds local standard time is ahead of UTC
  int32_t daylight_east;
  bool has_daylight;
  RuleDate start, end;    // of daylight time
};

// False when the text is not a rule; `rule` is then unspecified.
bool parse_zone_rule(const char* text, ZoneRule* rule);

ZoneOffset zone_rule_offset_at(const ZoneRule& rule, int64_t utc_seconds);
