// What an extraction left on disk: file contents, modification times,
// permissions and the tree below a directory, for end-to-end tests.
//
// The rig runs the program with TZ=UTC, so a DOS date-time (local time to
// the program) is read here as UTC.
#pragma once
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace rig {

// The seconds since the epoch that a DOS date-time stands for under TZ=UTC.
inline time_t unix_time(uint32_t dos) {
  struct tm t = {};
  t.tm_year = int((dos >> 25) & 0x7F) + 80;
  t.tm_mon = int((dos >> 21) & 0x0F) - 1;
  t.tm_mday = int((dos >> 16) & 0x1F);
  t.tm_hour = int((dos >> 11) & 0x1F);
  t.tm_min = int((dos >> 5) & 0x3F);
  t.tm_sec = int(dos & 0x1F) * 2;
  return timegm(&t);
}

inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes `content` and dates the file (access and modification) `when`.
inline void write_file(const std::string& path, const std::string& content, time_t when) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  ASSERT_TRUE(out) << "cannot write " << path;
  struct utimbuf times = {when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

inline time_t mtime_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : time_t(-1);
}

inline mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
}

// Every path below `root`, relative to it; directories end in '/'.
inline std::set<std::string> tree(const std::string& root) {
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string relative = std::filesystem::relative(entry.path(), root).string();
    paths.insert(entry.is_directory() ? relative + "/" : relative);
  }
  return paths;
}

// The data line of an extracted entry under the switch i:
// "Unstoring     " or "Uncompressing ", the size, the verdict.
inline std::string data_line(uint32_t size, bool stored = true, bool ok = true) {
  char text[64];
  snprintf(text, sizeof text, "%s%10u bytes, %s\n", stored ? "Unstoring     " : "Uncompressing ", size,
           ok ? "OK   " : "Data error!");
  return text;
}

inline std::string count_line(int files) {
  char text[32];
  snprintf(text, sizeof text, " %5d file(s)\n", files);
  return text;
}

inline std::string errors_line(int errors) {
  char text[40];
  snprintf(text, sizeof text, "\nFound %5d error(s)!\n", errors);
  return text;
}

}  // namespace rig
