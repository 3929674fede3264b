// The program's own formatter against the C library's snprintf: every form
// the program prints, and the flags and widths the formatter supports, over
// a table of values (signs, widths exceeded, extremes).  Also a scan of the
// program's sources: a message that uses a form the formatter lacks fails
// here instead of printing the form itself.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/format.h"

namespace {

// Both formatters on the same arguments: the same text and the same length,
// in a large buffer and in small ones (where both cut the text short).
template <typename... Arguments>
void expect_as_printf(const char* format, Arguments... arguments) {
  for (size_t capacity : {size_t(4096), size_t(0), size_t(1), size_t(6)}) {
    std::vector<char> ours(capacity + 1, '#'), theirs(capacity + 1, '#');
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-truncation"
    size_t our_length = format_text(ours.data(), capacity, format, arguments...);
    int their_length = snprintf(theirs.data(), capacity, format, arguments...);
#pragma GCC diagnostic pop
    ASSERT_GE(their_length, 0);
    EXPECT_EQ(our_length, size_t(their_length)) << "format \"" << format << "\", capacity " << capacity;
    EXPECT_EQ(std::string(ours.data(), capacity + 1), std::string(theirs.data(), capacity + 1))
        << "format \"" << format << "\", capacity " << capacity;
  }
}

const int INT_VALUES[] = {0, 1, -1, 7, -7, 42, 99, 100, -100, 999, 1000, 9999, 10000, -10000, 12345,
                          99999, 100000, INT16_MIN, INT16_MAX, INT_MIN, INT_MAX, INT_MIN + 1};
const long LONG_VALUES[] = {0, 1, -1, 123456789, -123456789, 999999999, 1000000000, 9999999999L,
                            INT32_MIN, INT32_MAX, LONG_MIN, LONG_MAX, LONG_MIN + 1};
const unsigned UNSIGNED_VALUES[] = {0, 1, 9, 10, 99, 100, 999, 1000, 65535, 65536, UINT_MAX};
const unsigned long UNSIGNED_LONG_VALUES[] = {0, 1, 0xABCDEF, 0xDEADBEEF, 0xFFFFFFFF, 0x100000000, ULONG_MAX};

TEST(Format, SignedNumbersAsPrintf) {
  for (const char* format : {"%d", "%2d", "%4d", "%5d", "%-5d", "%05d", "%-05d", "%0-5d", "%1d", "%12d", "%012d"})
    for (int value : INT_VALUES) expect_as_printf(format, value);
  for (const char* format : {"%ld", "%10ld", "%-10ld", "%010ld", "%3ld", "%25ld", "%025ld"})
    for (long value : LONG_VALUES) expect_as_printf(format, value);
}

TEST(Format, UnsignedAndHexadecimalAsPrintf) {
  for (const char* format : {"%u", "%03u", "%-3u", "%3u", "%X", "%8X", "%08X", "%-8X"})
    for (unsigned value : UNSIGNED_VALUES) expect_as_printf(format, value);
  for (const char* format : {"%lu", "%08lX", "%lX", "%-12lX", "%20lu", "%020lX"})
    for (unsigned long value : UNSIGNED_LONG_VALUES) expect_as_printf(format, value);
}

TEST(Format, TextAndCharactersAsPrintf) {
  const std::string long_text(700, 'x');
  for (const char* format : {"%s", "%-12s", "%-8s", "%4s", "%12s", "[%s]"})
    for (const char* text : {"", "a", "MS-DOS", "exactly12chr", "longer than twelve", long_text.c_str(),
                             "DIR\\FILE.TXT"})
      expect_as_printf(format, text);
  for (const char* format : {"%c", "%3c", "%-3c", "%c%c%u%c"})
    for (int c : {int('T'), int(' '), int('+'), int('?'), 0x7F, 0xE9}) expect_as_printf(format, c, c, 7u, c);
  expect_as_printf("%%");
  expect_as_printf("100%%\b\b");
  expect_as_printf("no conversion at all");
}

// The program's own messages, with the values they are printed with.
TEST(Format, MessagesOfTheProgramAsPrintf) {
  expect_as_printf("%10ld %10ld %u.%03u %s %08lX %4s %c%c%u%c\n", long(INT32_MAX), -1L, 1u, 5u,
                   "07-01-02 03:04:06", 0xCBF43926UL, "A-HR", 'B', '+', 3u, 'G');
  expect_as_printf(" %5d files %10ld %10ld %u.%03u\n", 32767, long(INT32_MIN), 0L, 34u, 464u);
  expect_as_printf("%2d  HOST-%-3u ", 11, 255u);
  expect_as_printf("%4d%%\b\b\b\b\b", 100);
  expect_as_printf("Found %5d error(s)!", 123456);
  expect_as_printf("Extracting %-12s to %s", "A.TXT", "out\\A.TXT");
}

// Through a sink that is emptied when full, as standard output is: the text
// comes out whole, in order, whatever the room.
std::string collected;
void collect(TextSink& sink) {
  char* start = sink.end - 5;
  collected.append(start, size_t(sink.next - start));
  sink.next = start;
}

void format_into_sink(TextSink& sink, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  format_to(sink, format, arguments);
  va_end(arguments);
}

TEST(Format, SinkThatEmptiesWhenFull) {
  char room[5];
  TextSink sink = {room, room + sizeof room, collect, 0, false};
  collected.clear();
  const std::string name(37, 'n');
  format_into_sink(sink, "%-40s|%10ld|%s|%c\n", name.c_str(), -42L, "tail", 'z');
  collected.append(room, size_t(sink.next - room));
  char expected[256];
  snprintf(expected, sizeof expected, "%-40s|%10ld|%s|%c\n", name.c_str(), -42L, "tail", 'z');
  EXPECT_EQ(collected, expected);
  EXPECT_EQ(sink.dropped, 0u);
}

// Every conversion in a string literal of the program's sources is one the
// formatter supports.  (The platform prints nothing itself: its literals
// with '%' are assembly.)
TEST(Format, ProgramUsesOnlySupportedForms) {
  const std::filesystem::path root = VAVEVA_SOURCE_DIR "/src";
  const std::regex literal("\"((?:[^\"\\\\\\n]|\\\\.)*)\"");
  const std::regex conversion("%[-0]*[0-9]*l?[duXsc%]");
  int literals_with_forms = 0;
  for (const char* folder : {"common", "archive", "decode", "extract", "listing", "driver"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      std::ifstream file(entry.path());
      const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
        const std::string body = (*it)[1];
        if (body.find('%') == std::string::npos) continue;
        literals_with_forms++;
        // What is left once every supported conversion is taken out holds no '%'.
        const std::string rest = std::regex_replace(body, conversion, "");
        EXPECT_EQ(rest.find('%'), std::string::npos)
            << entry.path().filename() << ": \"" << body << "\" uses a form the formatter lacks";
      }
    }
  }
  EXPECT_GT(literals_with_forms, 20) << "the scan found the program's messages";
}

}  // namespace
