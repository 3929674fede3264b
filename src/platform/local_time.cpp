#include "platform/local_time.h"

#include "platform/time_zone.h"

namespace {

// Further than any zone's offset from UTC: an instant this far from a local
// time lies on the same side of every change near that time.
constexpr int64_t BEYOND_ANY_OFFSET = 26 * 3600;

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
