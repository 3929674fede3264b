#include "archive/archive_stream.h"

#include <cstring>

#include "platform/platform.h"

uint8_t archive_buffer[ARCHIVE_BUFFER_SIZE];
ArchiveStream archive_stream = {-1, 0, 0, 0, archive_buffer};
static bool after_jump;  // the next refill follows a seek outside the buffer

bool archive_open(const char* path) {
  ArchiveStream& s = archive_stream;
  s.handle = platform_open_read(path);
  s.base = 0;
  s.next = 0;
  s.end = 0;
  return s.handle >= 0;
}

void archive_close() {
  platform_close(archive_stream.handle);
  archive_stream.handle = -1;
}

// Refills the buffer from the current logical position.  Returns false at the
// end of the file or on an error (the buffer is then empty).
static bool refill() {
  ArchiveStream& s = archive_stream;
  s.base += s.next;
  s.next = 0;
  s.end = 0;
  if (s.handle < 0) return false;
  long got = platform_read(s.handle, s.buffer, after_jump ? ARCHIVE_JUMP_READ_SIZE : ARCHIVE_BUFFER_SIZE);
  after_jump = false;
  if (got <= 0) return false;
  s.end = uint32_t(got);
  return true;
}

int archive_refill_getc() {
  if (!refill()) return ARCHIVE_EOF;
  return archive_stream.buffer[archive_stream.next++];
}

uint32_t archive_read(uint8_t* destination, uint32_t n) {
  ArchiveStream& s = archive_stream;
  uint32_t done = 0;
  while (done < n) {
    if (s.next == s.end && !refill()) break;
    uint32_t take = s.end - s.next;
    if (take > n - done) take = n - done;
    memcpy(destination + done, s.buffer + s.next, take);
    s.next += take;
    done += take;
  }
  return done;
}

void archive_seek(uint64_t offset) {
  ArchiveStream& s = archive_stream;
  if (offset >= s.base && offset <= s.base + s.end) {
    s.next = uint32_t(offset - s.base);  // inside the buffer: no system call
    return;
  }
  s.base = offset;
  s.next = 0;
  s.end = 0;
  after_jump = true;
  if (!platform_seek(s.handle, offset)) {
    // An unreachable offset reads as the end of the file.
    platform_seek(s.handle, UINT64_MAX >> 2);
  }
}
