/*
 * Progress builds one fixed-width status line of percentage, bytes done of the total, and the
 * entry name, and redraws it in place with a carriage return. Draws closer than 100 ms are
 * dropped. finish() blanks the line only if something was drawn.
 */
#include "vakpack/progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

std::string mebibytes(uint64_t bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
  return text;
}

constexpr size_t LINE_WIDTH = 78;

}  // namespace

Progress::Progress(bool wanted, uint64_t total) : shown_(wanted && isatty(2)), total_(total) {}

void Progress::update(uint64_t done, const std::string& name) {
  if (!shown_) return;
  auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  // An empty total shows 100%, and done past the total is capped, so 3 MiB of 2 MiB shows 100.
  unsigned percent = total_ == 0 ? 100 : unsigned(done * 100 / total_);
  if (percent > 100) percent = 100;
  std::string line = "vakpack: " + std::to_string(percent) + "%  " + mebibytes(done) + " of " + mebibytes(total_) + "  ";
  // The tail of a long name says more than its head.
  size_t room = line.size() < LINE_WIDTH ? LINE_WIDTH - line.size() : 0;
  // Keeps the name's last room-3 characters behind "..." (room 10, 20-character name: "..." plus
  // its last 7); with room 3 or less only "..." remains.
  line += name.size() <= room ? name : "..." + name.substr(name.size() - (room > 3 ? room - 3 : 0));
  // Padding to the full width overwrites leftovers of a longer earlier line.
  line.resize(LINE_WIDTH, ' ');
  fprintf(stderr, "\r%s", line.c_str());
  fflush(stderr);
  drawn_ = true;
}

void Progress::finish() {
  if (!drawn_) return;
  fprintf(stderr, "\r%s\r", std::string(LINE_WIDTH, ' ').c_str());
  fflush(stderr);
  drawn_ = false;
}
