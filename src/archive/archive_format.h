// The archive's byte format: header layout constants, flag bits, entry types
// and the search window.  Shared by the program's reader and by the archive
// writer of the builder, so both sides agree on one definition.
#pragma once
#include <cstdint>

// Every header starts with the bytes 0x60 0xEA, read little-endian.
constexpr uint16_t HEADER_ID = 0xEA60;
// A basic header never exceeds this many bytes; header_buffer holds exactly it.
constexpr uint16_t MAX_HEADER_SIZE = 2600;
// The fixed part of a basic header as written by the archiver (the reader
// decodes 28 bytes whatever first_header_size says).
constexpr uint8_t FIXED_HEADER_SIZE = 30;

// Offsets in the basic header (little-endian numbers).  The stored name
// begins at first_header_size, the comment behind the name's NUL.
constexpr uint8_t OFFSET_FIRST_HEADER_SIZE = 0;  // 8 bits
constexpr uint8_t OFFSET_ARCHIVER_VERSION = 1;   // 8 bits
constexpr uint8_t OFFSET_MIN_VERSION = 2;        // 8 bits
constexpr uint8_t OFFSET_HOST_OS = 3;            // 8 bits
constexpr uint8_t OFFSET_HEADER_FLAGS = 4;       // 8 bits
constexpr uint8_t OFFSET_METHOD = 5;             // 8 bits
constexpr uint8_t OFFSET_FILE_TYPE = 6;          // 8 bits
constexpr uint8_t OFFSET_PASSWORD_MODIFIER = 7;  // 8 bits
constexpr uint8_t OFFSET_TIME_STAMP = 8;         // 32 bits, DOS date-time
constexpr uint8_t OFFSET_COMPRESSED_SIZE = 12;   // 32 bits
constexpr uint8_t OFFSET_ORIGINAL_SIZE = 16;     // 32 bits
constexpr uint8_t OFFSET_FILE_CRC = 20;          // 32 bits
constexpr uint8_t OFFSET_ENTRY_POSITION = 24;    // 16 bits
constexpr uint8_t OFFSET_FILE_MODE = 26;         // 16 bits
constexpr uint8_t NUMERIC_FIELDS_SIZE = 28;      // the fields the reader decodes

// Text buffers filled from a header (bytes, NUL included).
constexpr unsigned NAME_CAPACITY = 512;
constexpr unsigned COMMENT_CAPACITY = 2048;
constexpr unsigned PATH_CAPACITY = 512;

// header_flags
constexpr uint8_t FLAG_GARBLED = 0x01;
constexpr uint8_t FLAG_SLASH_PATHS = 0x10;
constexpr uint8_t FLAG_SECURED = 0x40;

// file_type
constexpr uint16_t TYPE_BINARY = 0;
constexpr uint16_t TYPE_TEXT = 1;
constexpr uint16_t TYPE_COMMENT = 2;
constexpr uint16_t TYPE_DIRECTORY = 3;

// host_os
constexpr uint8_t HOST_MSDOS = 0;
constexpr uint8_t HOST_UNIX = 2;

// DOS attribute bits carried in file_mode.
constexpr uint16_t ATTR_READ_ONLY = 0x01;
constexpr uint16_t ATTR_HIDDEN = 0x02;
constexpr uint16_t ATTR_SYSTEM = 0x04;
constexpr uint16_t ATTR_DIRECTORY = 0x10;
constexpr uint16_t ATTR_ARCHIVE = 0x20;

// The main header's signature must start at a file offset in
// [SEARCH_START, SEARCH_END) of the self-extracting file.
constexpr uint32_t SEARCH_START = 14000;
constexpr uint32_t SEARCH_END = 25000;

// ---- extended headers ------------------------------------------------------
// Behind the basic header and its CRC stands a list of extended headers,
// each a 16-bit size n, n bytes and the CRC-32 of those n bytes; a size of 0
// ends the list.  A reader passes over any it does not know, so an archive
// that carries them lists, tests and extracts everywhere.  Ours begin with a
// 16-bit tag (little-endian) that names what follows; later kinds take tags
// of their own.
//
// EXTENDED_UNIX_MODE: the entry's permission bits on a Unix system, so that
// scripts come out runnable.
//   offset 0  tag       'U' 'M' (EXTENDED_UNIX_MODE)
//   offset 2  mode      16 bits: read, write and execute for owner, group and
//                       others (0777); the set-user-id, set-group-id and
//                       sticky bits are never stored
// An extractor applies the mode masked by its umask, after the DOS
// attributes (a read-only entry keeps no write bit), and only when the CRC
// is right; otherwise the entry comes out as if it had no such header.
constexpr uint16_t EXTENDED_TAG_SIZE = 2;
constexpr uint16_t EXTENDED_UNIX_MODE = 'U' | 'M' << 8;
constexpr uint16_t EXTENDED_UNIX_MODE_SIZE = EXTENDED_TAG_SIZE + 2;
constexpr uint16_t UNIX_PERMISSION_BITS = 0777;
