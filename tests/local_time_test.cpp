// The program's own local time against the C library's, both ways, over
// the whole DOS range (1980 to 2107) in many zones: TZif files of versions 1
// to 3 with their footer rules, POSIX rule strings, a file path, the
// default zone, and zones that cannot be read.
//
//   file time -> DOS date-time: as localtime_r, seconds halved, clamped to
//     1980-01-01 00:00:00 .. 2107-12-31 23:59:58;
//   DOS date-time -> file time: as mktime with tm_isdst = -1, fields that
//     are out of range carried over as mktime carries them.
//
// Instants are taken every few days and around every change of offset the C
// library shows (found by bisection, each side to the second); DOS
// date-times every few days, every few minutes around each change (the
// times that occur twice and those that never occur), and at random, which
// covers fields out of range (month 0 or 15, hour 31, minute 63).
//
// For a time that occurs twice, the C library's mktime answers in the
// offset its previous call ended in.  The program always takes the first
// occurrence, so before each call the C library is brought into that state
// by a call for the same time two days earlier.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/dos_date_time.h"
#include "platform/local_time.h"
#include "platform/time_zone.h"
#include "support/sfx_rig.h"

namespace {

constexpr uint32_t FIRST_DOS = (1u << 21) | (1u << 16);
constexpr uint32_t LAST_DOS = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
constexpr int64_t DAY = 86400;
constexpr int64_t RANGE_START = 315532800 - 3 * DAY;  // 1979-12-29 UTC
constexpr int64_t RANGE_END = 4354819200 + 3 * DAY;   // 2108-01-04 UTC

struct tm fields_of(uint32_t dos) {
  struct tm t = {};
  t.tm_year = int(dos >> 25) + 80;
  t.tm_mon = int((dos >> 21) & 0x0F) - 1;
  t.tm_mday = int((dos >> 16) & 0x1F);
  t.tm_hour = int((dos >> 11) & 0x1F);
  t.tm_min = int((dos >> 5) & 0x3F);
  t.tm_sec = int(dos & 0x1F) * 2;
  t.tm_isdst = -1;
  return t;
}

uint32_t dos_of(const struct tm& local) {
  int year = local.tm_year + 1900;
  if (year < 1980) return FIRST_DOS;
  if (year > 2107) return LAST_DOS;
  return uint32_t(year - 1980) << 25 | uint32_t(local.tm_mon + 1) << 21 | uint32_t(local.tm_mday) << 16 |
         uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
}

uint32_t reference_dos_at(int64_t utc) {
  time_t t = time_t(utc);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return utc < 0 ? FIRST_DOS : LAST_DOS;
  return dos_of(local);
}

int64_t reference_utc_of(uint32_t dos) {
  struct tm earlier = fields_of(dos);
  earlier.tm_mday -= 2;
  mktime(&earlier);  // leaves the C library in the offset in force before
  struct tm local = fields_of(dos);
  return int64_t(mktime(&local));
}

long offset_at(int64_t utc) {
  time_t t = time_t(utc);
  struct tm local;
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

// Each instant in the range where the C library's offset changes.
std::vector<int64_t> changes_of_offset() {
  std::vector<int64_t> changes;
  constexpr int64_t STEP = 6 * 3600;
  for (int64_t t = RANGE_START; t < RANGE_END; t += STEP) {
    if (offset_at(t) == offset_at(t + STEP)) continue;
    int64_t low = t, high = t + STEP;  // offset(low) differs from offset(high)
    while (high - low > 1) {
      int64_t middle = low + (high - low) / 2;
      (offset_at(middle) == offset_at(low) ? low : high) = middle;
    }
    changes.push_back(high);
  }
  return changes;
}

struct Counts {
  size_t instants = 0, date_times = 0, changes = 0;
};

// Selects the zone both for the program (as its first use in a run would)
// and for the C library, and compares the two everywhere.
void compare_in_zone(const char* tz_value, Counts& counts) {
  SCOPED_TRACE(tz_value != nullptr ? std::string("TZ=") + tz_value : std::string("TZ unset"));
  if (tz_value != nullptr)
    setenv("TZ", tz_value, 1);
  else
    unsetenv("TZ");
  tzset();
  time_zone_select(tz_value);

  const std::vector<int64_t> changes = changes_of_offset();
  counts.changes += changes.size();
  std::vector<int64_t> instants = {INT64_MIN, INT64_MIN / 2, -1, 0, RANGE_START, RANGE_END, INT64_MAX / 2,
                                   INT64_MAX};
  for (int64_t t = RANGE_START; t < RANGE_END; t += 3 * DAY + 3607) instants.push_back(t);
  std::vector<uint32_t> date_times;
  for (int64_t t : changes) {
    for (int64_t delta : {-3601, -3600, -1801, -2, -1, 0, 1, 2, 1799, 3599, 3600}) instants.push_back(t + delta);
    // Local times from two hours before the change to two hours after, in
    // both offsets: every time that occurs twice or never.
    uint32_t before = reference_dos_at(t - 1);
    for (int64_t minutes = -150; minutes <= 150; minutes += 5) {
      date_times.push_back(reference_dos_at(t - 1 + minutes * 60));
      date_times.push_back(reference_dos_at(t + minutes * 60));
    }
    date_times.push_back(before);
    date_times.push_back(before + 1);
  }
  for (uint32_t day = 0; day < 128 * 372; day += 3) {
    uint32_t year = day / 372, month = day / 31 % 12 + 1, mday = day % 31 + 1;
    date_times.push_back(year << 25 | month << 21 | mday << 16 | (day % 24) << 11 | (day % 60) << 5 | (day % 30));
  }
  std::mt19937 random(20260101);
  for (int i = 0; i < 20000; i++) date_times.push_back(uint32_t(random()));
  date_times.push_back(FIRST_DOS);
  date_times.push_back(LAST_DOS);
  date_times.push_back(0);
  date_times.push_back(UINT32_MAX);

  int failures = 0;
  for (int64_t t : instants) {
    uint32_t expected = reference_dos_at(t);
    if (dos_date_time_at(t) != expected && failures++ < 10)
      ADD_FAILURE() << "instant " << t << ": DOS date-time " << std::hex << dos_date_time_at(t) << ", expected "
                    << expected;
  }
  for (uint32_t dos : date_times) {
    int64_t expected = reference_utc_of(dos);
    if (utc_seconds_of_dos_date_time(dos) != expected && failures++ < 10)
      ADD_FAILURE() << "DOS date-time " << std::hex << dos << std::dec << ": instant "
                    << utc_seconds_of_dos_date_time(dos) << ", expected " << expected;
  }
  counts.instants += instants.size();
  counts.date_times += date_times.size();
}

class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    if (tz != nullptr) saved_tz = tz;
  }
  void TearDown() override {
    if (saved_tz)
      setenv("TZ", saved_tz->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    time_zone_select(getenv("TZ"));
  }
  void report(const char* what, const Counts& counts) {
    printf("[ %s ] %zu instants, %zu DOS date-times, %zu changes of offset\n", what, counts.instants,
           counts.date_times, counts.changes);
  }
  std::optional<std::string> saved_tz;
};

TEST_F(LocalTimeTest, ZoneFilesAsTheCLibraryReadsThem) {
  struct stat st;
  ASSERT_EQ(stat("/usr/share/zoneinfo/Europe/Berlin", &st), 0) << "the zone data is missing: install tzdata";
  Counts counts;
  for (const char* zone : {
           "UTC",
           "Europe/Berlin",
           "America/New_York",
           "Australia/Lord_Howe",  // daylight time of 30 minutes
           "Asia/Kolkata",         // 30 minutes off the hour, no changes since 1945
           "America/Sao_Paulo",    // changes at midnight, daylight time given up in 2019
           "Europe/Dublin",        // winter time is the daylight-saving one
           "Europe/Moscow",        // standard offset changed in 2011 and in 2014
           "Pacific/Apia",         // skipped 2011-12-30 whole
           "Asia/Jerusalem",       // version 3: a change at hour 26
           "America/Nuuk",         // version 3: a change at hour -1
           ":Europe/London",       // the leading colon is dropped
           "/usr/share/zoneinfo/Asia/Tokyo",
       })
    compare_in_zone(zone, counts);
  report("zone files", counts);
}

TEST_F(LocalTimeTest, RuleStringsAsTheCLibraryReadsThem) {
  Counts counts;
  for (const char* rule : {
           "EST5EDT,M3.2.0,M11.1.0",
           "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",  // southern hemisphere
           "CET-1CEST,M3.5.0,M10.5.0/3",
           "IST-2IDT,M3.4.4/26,M10.5.0",
           "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
           "AAA-3BBB-4:30,J60/1:30,J300/23:59:59",  // the Jn form never counts February 29
           "CCC4DDD,59/2,300/3",                    // the n form counts it
           "<-0330>3:30",
           "NZST-12NZDT,M9.5.0,M4.1.0/3",
           "IST-1GMT0,M10.5.0,M3.5.0/1",  // daylight time in winter, one hour behind
       })
    compare_in_zone(rule, counts);
  report("rule strings", counts);
}

// The default zone (/etc/localtime), the empty TZ (UTC), and what cannot
// be read at all: the C library and the program both fall back to UTC.
TEST_F(LocalTimeTest, DefaultAndUnreadableZones) {
  Counts counts;
  for (const char* zone :
       {static_cast<const char*>(nullptr), "", "Nowhere/Nothing", "/no/such/file", "ABC", "/usr/share/zoneinfo"})
    compare_in_zone(zone, counts);
  report("default and unreadable", counts);
}

// A file of version 1 (the first, 32-bit block of a version 2 file, alone)
// has no footer: after its last transition the last type holds.  Files that
// are cut short or name a type they lack are refused (UTC) by both.
TEST_F(LocalTimeTest, VersionOneAndDamagedFiles) {
  std::ifstream in("/usr/share/zoneinfo/America/New_York", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 44u);
  auto count = [&](int index) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(whole.data()) + 20 + 4 * index;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  const size_t first_block = 44 + count(3) * 5 + count(4) * 6 + count(5) + count(2) * 8 + count(1) + count(0);
  std::string version_one = whole.substr(0, first_block);
  version_one[4] = '\0';
  std::string bad_type = version_one;
  bad_type[44 + count(3) * 4 + 3] = char(200);  // a transition to type 200

  rig::TempDir dir;
  Counts counts;
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"v1", version_one}, {"cut", whole.substr(0, whole.size() / 2)}, {"bad-type", bad_type}}) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    compare_in_zone(path.c_str(), counts);
  }
  report("version 1 and damaged", counts);
}

}  // namespace
