// archive_stream: the program's own file, read through one buffer of
// ARCHIVE_BUFFER_SIZE bytes that the program owns for the whole pass.  Every
// read of the archive (header search, headers, entry data) goes through it,
// and it alone owns the read position: the file offset of the next byte and,
// while an entry's data is read, the number of that entry's data bytes not
// yet taken.
//
// Entry data is taken in three ways, never mixed within one step: a byte at
// a time (archive_data_getc), a block (archive_read_data), or on loan: the
// bit reader borrows the data bytes the buffer holds, reads them in place
// and returns the loan with how far it got.  While a loan is out the stream
// is not touched otherwise (checked builds trap when it is).
#pragma once
#include <cstdint>

// The buffer's size is a build setting: a small-buffer build (a few dozen
// bytes) makes an archive of a few KB cross every refill path that a large
// archive crosses only now and then; the program behaves exactly the same.
#ifndef VAVEVA_ARCHIVE_BUFFER
#define VAVEVA_ARCHIVE_BUFFER 65536
#endif
constexpr uint32_t ARCHIVE_BUFFER_SIZE = VAVEVA_ARCHIVE_BUFFER;
static_assert(ARCHIVE_BUFFER_SIZE >= 1);
// A read after a jump (past an entry's data, say) takes only an eighth of
// the buffer: what follows is most likely a header and then another jump.
// Reads that go on from there take the whole buffer.
constexpr uint32_t ARCHIVE_JUMP_READ_SIZE = ARCHIVE_BUFFER_SIZE / 8 != 0 ? ARCHIVE_BUFFER_SIZE / 8 : 1;
constexpr int ARCHIVE_EOF = -1;

struct ArchiveStream {
  int handle;          // -1 when closed
  uint64_t base;       // file offset of buffer[0]
  uint32_t next;       // index of the next byte in buffer
  uint32_t end;        // number of valid bytes in buffer
  uint8_t* buffer;     // archive_buffer, the program's own
  // The current entry's data bytes not yet taken.  Set when its header has
  // been read; the header keeps the size as stored.
  uint32_t data_left;
  // Data bytes taken beyond the end of the file (they read as 0xFF): always
  // the last ones taken, since nothing follows the end.
  uint32_t data_missing;
  bool on_loan;        // the bit reader holds part of the buffer
};

extern uint8_t archive_buffer[ARCHIVE_BUFFER_SIZE];

extern ArchiveStream archive_stream;

// Opens the program's own file (a native path).
bool archive_open(const char* native_path);
void archive_close();
// Closed, and every count back to its start value.
void reset_archive_stream();

// Slow path of archive_getc: refills the buffer.
int archive_refill_getc();

// The next byte, or ARCHIVE_EOF at the end of the file or on a read error.
inline int archive_getc() {
  ArchiveStream& s = archive_stream;
  if (s.next < s.end) return s.buffer[s.next++];
  return archive_refill_getc();
}

// Reads up to n bytes; returns the number read (short only at the end of the
// file or on a read error).
uint32_t archive_read(uint8_t* destination, uint32_t n);
// The file offset of the next byte.
inline uint64_t archive_tell() { return archive_stream.base + archive_stream.next; }
void archive_seek(uint64_t offset);
// Moves forward; a position past the end of the file shows at the next read.
inline void archive_skip(uint64_t count) { archive_seek(archive_tell() + count); }

// ---- the current entry's data ------------------------------------------------

// The entry's data begins here and holds `size` bytes.
void archive_start_data(uint32_t size);
// Moves past the data not yet taken.  The count is unsigned: the archive
// only ever moves forward, so a hostile size cannot send the reader back to
// a header it has read.
void archive_skip_data();
// Takes one data byte (data_left must be above 0): the byte, or ARCHIVE_EOF
// when the file has ended (counted in data_missing).
int archive_data_getc();
// Takes n data bytes (n <= data_left) into `destination`; returns how many
// the file held.  They are taken whatever the count: a short read ends the
// run at once.
uint32_t archive_read_data(uint8_t* destination, uint32_t n);
// Gives back the last `count` data bytes taken: first those taken beyond
// the end of the file, then real ones, moving the position back over them.
void archive_put_back_data(uint32_t count);

// A loan of the data bytes the buffer holds: [next, end), at most data_left
// of them.  The borrower reads them in place and returns the loan with the
// first byte it did not use.
struct ArchiveLoan {
  const uint8_t* next;
  const uint8_t* end;
};
ArchiveLoan archive_borrow_data();
void archive_return_data(const uint8_t* first_unused);
