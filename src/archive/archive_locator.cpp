// Finding the archive inside the program's own file.
//
// The program is padded to a fixed size and the archive appended behind it,
// so the main header begins somewhere in [SEARCH_START, SEARCH_END).  The
// search looks for the signature 0x60 0xEA and accepts a candidate whose
// header size and CRC check out.
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/crc32.h"
#include "platform/platform.h"

char own_path[PATH_CAPACITY];
const char* program_base_name = own_path;

void own_program_path(char* destination, const char* first_argument) {
  platform_own_path(destination, PATH_CAPACITY, first_argument);
}

void set_program_base_name() {
  program_base_name = own_path;
  for (const char* p = own_path; *p != '\0'; p++)
    if (*p == '\\' || *p == '/') program_base_name = p + 1;
}

void find_archive_start() {
  uint32_t p = SEARCH_START;
  while (p < SEARCH_END) {
    archive_seek(p);
    uint8_t c = read_archive_byte();
    bool found = false;
    while (p < SEARCH_END) {
      if (c == 0x60) {
        c = read_archive_byte();
        if (c == 0xEA) {
          found = true;
          break;
        }
        p++;  // c holds the byte at the new p (perhaps another 0x60)
      } else {
        c = read_archive_byte();
        p++;
      }
    }
    if (!found) return;

    uint16_t n = read_archive_word();
    if (n <= MAX_HEADER_SIZE) {
      crc_register = 0xFFFFFFFF;
      read_archive_block(header_buffer, n);
      if (read_archive_dword() == ~crc_register) {
        archive_seek(p);
        return;
      }
    }
    p++;
  }
}
