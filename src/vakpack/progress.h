// A one-line progress display on standard error, shown only when standard
// error is a terminal: percentage, bytes done of the total, and the entry at
// work.  Redrawn at most ten times a second; finish() clears the line.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

class Progress {
 public:
  Progress(bool wanted, uint64_t total);
  ~Progress() { finish(); }
  void update(uint64_t done, const std::string& name);
  void finish();

 private:
  bool shown_;
  bool drawn_ = false;
  uint64_t total_;
  std::chrono::steady_clock::time_point last_;
};
