// archive_stream: the program's own file, read through one buffer of
// ARCHIVE_BUFFER_SIZE bytes that the program owns for the whole pass.  Every
// read of the archive (header search, headers, entry data) goes through it.
#pragma once
#include <cstdint>

constexpr uint32_t ARCHIVE_BUFFER_SIZE = 65536;
// A read after a jump (past an entry's data, say) takes only this much: what
// follows is most likely a header and then another jump.  Reads that go on
// from there take the whole buffer.
constexpr uint32_t ARCHIVE_JUMP_READ_SIZE = 8192;
constexpr int ARCHIVE_EOF = -1;

struct ArchiveStream {
  int handle;          // -1 when closed
  uint64_t base;       // file offset of buffer[0]
  uint32_t next;       // index of the next byte in buffer
  uint32_t end;        // number of valid bytes in buffer
  uint8_t* buffer;     // archive_buffer, the program's own
};

extern uint8_t archive_buffer[ARCHIVE_BUFFER_SIZE];

extern ArchiveStream archive_stream;

bool archive_open(const char* path);
void archive_close();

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
