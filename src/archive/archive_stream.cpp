/*
 * Reads the program's own file through one buffer: base is the file offset of buffer[0], next and
 * end index into it. archive_getc and archive_read take bytes from the buffer and call refill when
 * it runs out, and refill moves base past the bytes already taken before it reads more. A seek
 * inside the buffered range only moves next; any other seek drops the buffer and makes the next
 * refill read just ARCHIVE_JUMP_READ_SIZE bytes. The entry-data calls keep data_left and
 * data_missing in step with every byte taken, given back or lent, and archive_start_data sets them
 * for each entry first.
 */
#include "archive/archive_stream.h"

#include <cstring>

#include "common/invariant.h"
#include "platform/platform.h"

uint8_t archive_buffer[ARCHIVE_BUFFER_SIZE];
// Starts closed with an empty buffer: the same values reset_archive_stream restores.
ArchiveStream archive_stream = {-1, 0, 0, 0, archive_buffer, 0, 0, false};
static bool after_jump;  // the next refill follows a seek outside the buffer

bool archive_open(const char* native_path) {
  ArchiveStream& s = archive_stream;
  s.handle = platform_open_read(native_path);
  s.base = 0;
  s.next = 0;
  s.end = 0;
  s.data_left = 0;
  s.data_missing = 0;
  s.on_loan = false;
  return s.handle >= 0;
}

void archive_close() {
  platform_close(archive_stream.handle);
  archive_stream.handle = -1;
  archive_stream.on_loan = false;
}

void reset_archive_stream() {
  archive_close();
  archive_stream = ArchiveStream{-1, 0, 0, 0, archive_buffer, 0, 0, false};
}

// Refills the buffer from the current logical position.  Returns false at the
// end of the file or on an error (the buffer is then empty).
static bool refill() {
  ArchiveStream& s = archive_stream;
  VAVEVA_ASSERT(!s.on_loan);
  // base moves to the offset of buffer[next], so archive_tell is unchanged by a refill: base 0 and
  // next 65536 become base 65536 and next 0.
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
  VAVEVA_ASSERT(!s.on_loan);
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
  VAVEVA_ASSERT(!s.on_loan);
  // The upper bound is inclusive: an offset just past the last buffered byte keeps the buffer with
  // next == end, and the next read refills from there.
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

// ---- the current entry's data ------------------------------------------------

void archive_start_data(uint32_t size) {
  archive_stream.data_left = size;
  archive_stream.data_missing = 0;
}

void archive_skip_data() {
  uint32_t left = archive_stream.data_left;
  archive_stream.data_left = 0;
  archive_skip(left);
}

int archive_data_getc() {
  ArchiveStream& s = archive_stream;
  VAVEVA_ASSERT(!s.on_loan && s.data_left > 0);
  s.data_left--;
  int c = archive_getc();
  // The byte still counts against data_left; a later put-back returns these missing bytes first,
  // and they need no move of the position.
  if (c == ARCHIVE_EOF) s.data_missing++;
  return c;
}

uint32_t archive_read_data(uint8_t* destination, uint32_t n) {
  VAVEVA_ASSERT(n <= archive_stream.data_left);
  archive_stream.data_left -= n;
  return archive_read(destination, n);
}

void archive_put_back_data(uint32_t count) {
  ArchiveStream& s = archive_stream;
  VAVEVA_ASSERT(!s.on_loan);
  uint32_t missing = count < s.data_missing ? count : s.data_missing;
  s.data_missing -= missing;
  s.data_left += count;
  uint32_t real = count - missing;
  if (real == 0) return;
  // When the bytes still lie in the buffer only next steps back; otherwise a seek rereads them,
  // e.g. next 3 and real 5 seek to archive_tell() - 5.
  if (s.next >= real)
    s.next -= real;
  else
    archive_seek(archive_tell() - real);
}

ArchiveLoan archive_borrow_data() {
  ArchiveStream& s = archive_stream;
  VAVEVA_ASSERT(!s.on_loan);
  s.on_loan = true;
  uint32_t held = s.end - s.next;
  const uint8_t* next = s.buffer + s.next;
  return {next, next + (held < s.data_left ? held : s.data_left)};
}

void archive_return_data(const uint8_t* first_unused) {
  ArchiveStream& s = archive_stream;
  VAVEVA_ASSERT(s.on_loan);
  // The loan began at buffer + next, and next cannot change while the loan is out, so this
  // difference is the count the borrower used.
  uint32_t used = uint32_t(first_unused - (s.buffer + s.next));
  VAVEVA_ASSERT(used <= s.end - s.next && used <= s.data_left);
  s.next += used;
  s.data_left -= used;
  s.on_loan = false;
}
