// The archive writer: serialises archives in the format the program reads.
//
// An archive is a main header, then for each entry an entry header followed by
// the entry's data exactly as stored, then the end-of-archive header
// (0x60 0xEA 0x00 0x00).  One header, little-endian throughout:
//
//   signature 0x60 0xEA | header_size (16) | basic header (header_size bytes) |
//   CRC-32 of the basic header (32) | extended headers, each: size n (16),
//   n bytes, CRC-32 (32) | a size word of 0 ending the list
//
// The basic header is the 28 bytes of numeric fields, any further fixed-part
// bytes (the archiver writes two), then the stored name and the comment, each
// NUL-terminated.  first_header_size is the length of the fixed part: the
// name begins at that offset.
//
// Every field is settable, and every derived value (sizes, CRCs, the bare
// name's position) is computed unless overridden.  Overrides write exactly
// what they say, so a caller can make headers that are wrong on purpose (a
// bad CRC, signature or size) as well as correct ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "common/dos_date_time.h"

using ByteVector = std::vector<uint8_t>;

struct ExtendedHeader {
  ByteVector bytes;
  std::optional<uint16_t> size;  // default: bytes.size()
  std::optional<uint32_t> crc;   // default: CRC-32 of bytes
};

// The fields of one header, main or entry.  The defaults describe a stored,
// ungarbled binary entry made under MS-DOS by archiver version 6.
struct HeaderFields {
  // Written as they are.
  uint8_t archiver_version = 6;
  uint8_t min_version = 1;
  uint8_t host_os = HOST_MSDOS;
  uint8_t header_flags = 0;
  uint8_t method = 0;
  uint8_t file_type = TYPE_BINARY;
  uint8_t password_modifier = 0;
  uint32_t time_stamp = 0;  // DOS date-time
  uint16_t file_mode = ATTR_ARCHIVE;
  // Any bytes; '/' or '\' between directories.
  std::string name;
  std::string comment;
  // The fixed-part bytes behind the 28 numeric ones (two, as the archiver
  // writes them; first_header_size then is FIXED_HEADER_SIZE).
  ByteVector extra_fixed = ByteVector(FIXED_HEADER_SIZE - 28, 0);
  // Leave out a text's NUL terminator (hostile headers).
  bool terminate_name = true;
  bool terminate_comment = true;
  std::vector<ExtendedHeader> extended;

  // Computed unless set.
  std::optional<uint8_t> first_header_size;  // 28 + extra_fixed.size()
  std::optional<uint32_t> compressed_size;   // the number of data bytes stored
  std::optional<uint32_t> original_size;     // the number of data bytes stored
  std::optional<uint32_t> file_crc;          // CRC-32 of the data bytes stored
  std::optional<uint16_t> entry_position;    // behind the name's last '/' or '\'

  // Deliberate damage; correct unless set.
  std::optional<uint16_t> signature;    // HEADER_ID
  std::optional<uint16_t> header_size;  // the basic header's real length
  std::optional<uint32_t> header_crc;   // CRC-32 of the basic header
};

// An entry: its header and its data bytes exactly as they stand in the
// archive (compressed and garbled already, if the entry is).  The defaults of
// original_size and file_crc fit a stored, ungarbled entry; any other entry
// sets them from the decoded bytes.
struct ArchiveEntry {
  HeaderFields header;
  ByteVector data;
};

// Where the parts of one written header lie, as offsets into the archive.
struct HeaderLayout {
  size_t start = 0;            // the signature's first byte
  size_t basic_start = 0;      // the basic header's first byte
  size_t crc_start = 0;        // the header CRC's first byte
  size_t extended_start = 0;   // the first extended-header size word
  size_t data_start = 0;       // the first data byte (behind the list's 0 word)
  size_t end = 0;              // behind the entry's data
};

// The basic header of `fields` (from first_header_size through the comment's
// NUL); `data` supplies the computed sizes and CRC.
ByteVector basic_header_bytes(const HeaderFields& fields, const ByteVector& data = {});

// A whole header (signature through the extended-header list's 0 word).
ByteVector header_bytes(const HeaderFields& fields, const ByteVector& data = {});

// The standard CRC-32 of a byte vector (the value headers and entries store).
uint32_t crc32_of_bytes(const ByteVector& bytes);

// The end-of-archive header: 0x60 0xEA 0x00 0x00.
ByteVector end_of_archive_bytes();

// Garbles (or ungarbles: the operation is its own inverse) `bytes`: each byte
// is XORed with (modifier + the password byte at the cursor) mod 256, the
// cursor moving one password byte per data byte and starting over behind the
// password's last byte.  An empty password garbles with the modifier alone.
ByteVector garble(const ByteVector& bytes, uint8_t modifier, const std::string& password);

// The extended header that carries an entry's Unix permission bits
// (EXTENDED_UNIX_MODE): the tag, then `mode` masked to UNIX_PERMISSION_BITS,
// so that the set-user-id, set-group-id and sticky bits (and the file type
// bits of an st_mode) are never stored.  Size and CRC are the writer's.
ExtendedHeader unix_mode_extended_header(uint32_t mode);

// A stored entry of `content`: sizes and CRC follow from it.
ArchiveEntry stored_entry(const std::string& name, const ByteVector& content);
// A stored entry of `content` garbled with `password`: the data is the
// garbled bytes; original_size and file_crc describe `content`.
ArchiveEntry garbled_entry(const std::string& name, const ByteVector& content, uint8_t modifier,
                           const std::string& password);

// Builds an archive piece by piece, in the order of the calls.
class ArchiveWriter {
 public:
  // The main header (it has no data).  Its file_type should be
  // TYPE_COMMENT; the writer does not change what the caller gave.
  HeaderLayout add_main_header(const HeaderFields& fields);
  HeaderLayout add_entry(const ArchiveEntry& entry);
  // 0x60 0xEA 0x00 0x00.
  size_t add_end_of_archive();
  // Any bytes (junk, a partial header, padding).
  size_t add_raw(const ByteVector& bytes);

  const ByteVector& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  HeaderLayout add_header(const HeaderFields& fields, const ByteVector& data);
  ByteVector bytes_;
};

// The main header's usual fields: an archive comment header named `name`.
HeaderFields main_header_fields(const std::string& name = "ARCHIVE.VAK",
                                const std::string& comment = "", uint32_t time_stamp = 0);

// DOS date-times: dos_date_time(year, month, day, hour, minute, second) of
// common/dos_date_time.h.
