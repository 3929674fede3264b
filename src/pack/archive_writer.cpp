/*
 * Serialises archive headers and entries byte by byte, little-endian. basic_header_bytes lays out
 * the numeric fields, the extra fixed bytes and the two texts; header_bytes wraps that in the
 * signature, the size word, the CRC and the extended headers. ArchiveWriter appends each piece to
 * one growing vector in call order and reports where each part landed. Any optional field left
 * unset is computed from the data or from the basic header.
 */
#include "pack/archive_writer.h"

#include "common/crc32.h"

namespace {


// Low byte first: 0x1234 is written as 0x34, 0x12.
void put_word(ByteVector& out, uint16_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

// Low 16 bits first, each half low byte first: plain little-endian.
void put_dword(ByteVector& out, uint32_t value) {
  put_word(out, uint16_t(value & 0xFFFF));
  put_word(out, uint16_t(value >> 16));
}

// With terminate false no NUL follows, so the next text or field follows directly.
void put_text(ByteVector& out, const std::string& text, bool terminate) {
  out.insert(out.end(), text.begin(), text.end());
  if (terminate) out.push_back(0);
}

// The bare name begins behind the last directory separator of either kind:
// a name written with '/' (FLAG_SLASH_PATHS) keeps the same position once the
// reader has turned its '/' into '\'.
uint16_t default_entry_position(const std::string& name) {
  // For "DIR/SUB\FILE.TXT" the last separator is at index 7, so the position is 8; a name without
  // a separator gives 0.
  size_t last = name.find_last_of("/\\");
  return last == std::string::npos ? 0 : uint16_t(last + 1);
}

}  // namespace

uint32_t crc32_of_bytes(const ByteVector& bytes) { return crc32_of(bytes.data(), bytes.size()); }

ByteVector basic_header_bytes(const HeaderFields& fields, const ByteVector& data) {
  // The numeric fields, each at its place in the format.
  ByteVector out(NUMERIC_FIELDS_SIZE);
  // Writes the low `size` bytes of value, low byte first, at offset; any higher bytes are dropped.
  auto put = [&](uint8_t offset, uint32_t value, int size) {
    for (int k = 0; k < size; k++) out[offset + size_t(k)] = uint8_t(value >> (8 * k));
  };
  uint32_t data_size = uint32_t(data.size());
  // The default is the fixed part's length: with the usual two extra bytes, 28 + 2 = 30.
  put(OFFSET_FIRST_HEADER_SIZE, fields.first_header_size.value_or(uint8_t(NUMERIC_FIELDS_SIZE + fields.extra_fixed.size())), 1);
  put(OFFSET_ARCHIVER_VERSION, fields.archiver_version, 1);
  put(OFFSET_MIN_VERSION, fields.min_version, 1);
  put(OFFSET_HOST_OS, fields.host_os, 1);
  put(OFFSET_HEADER_FLAGS, fields.header_flags, 1);
  put(OFFSET_METHOD, fields.method, 1);
  put(OFFSET_FILE_TYPE, fields.file_type, 1);
  put(OFFSET_PASSWORD_MODIFIER, fields.password_modifier, 1);
  put(OFFSET_TIME_STAMP, fields.time_stamp, 4);
  // The sizes and the CRC default to the stored data itself, which fits a stored, ungarbled entry;
  // garbled_entry sets original_size and file_crc from the plain content.
  put(OFFSET_COMPRESSED_SIZE, fields.compressed_size.value_or(data_size), 4);
  put(OFFSET_ORIGINAL_SIZE, fields.original_size.value_or(data_size), 4);
  put(OFFSET_FILE_CRC, fields.file_crc.value_or(crc32_of_bytes(data)), 4);
  put(OFFSET_ENTRY_POSITION, fields.entry_position.value_or(default_entry_position(fields.name)), 2);
  put(OFFSET_FILE_MODE, fields.file_mode, 2);
  out.insert(out.end(), fields.extra_fixed.begin(), fields.extra_fixed.end());
  put_text(out, fields.name, fields.terminate_name);
  put_text(out, fields.comment, fields.terminate_comment);
  return out;
}

// The header size and the CRC both cover the basic header alone, not the signature, the size word
// or the extended headers.
ByteVector header_bytes(const HeaderFields& fields, const ByteVector& data) {
  ByteVector basic = basic_header_bytes(fields, data);
  ByteVector out;
  put_word(out, fields.signature.value_or(HEADER_ID));
  put_word(out, fields.header_size.value_or(uint16_t(basic.size())));
  out.insert(out.end(), basic.begin(), basic.end());
  put_dword(out, fields.header_crc.value_or(crc32_of_bytes(basic)));
  // Each extended header's size and CRC default separately; the list ends with a 0 word even when
  // no extended header is given.
  for (const ExtendedHeader& extended : fields.extended) {
    put_word(out, extended.size.value_or(uint16_t(extended.bytes.size())));
    out.insert(out.end(), extended.bytes.begin(), extended.bytes.end());
    put_dword(out, extended.crc.value_or(crc32_of_bytes(extended.bytes)));
  }
  put_word(out, 0);
  return out;
}

ByteVector end_of_archive_bytes() {
  ByteVector out;
  put_word(out, HEADER_ID);
  put_word(out, 0);
  return out;
}

// With modifier 5 and password "ab" (97, 98), the bytes are XORed with 102, 103, 102, and so on;
// the uint8_t cast makes the sum wrap at 256.
ByteVector garble(const ByteVector& bytes, uint8_t modifier, const std::string& password) {
  ByteVector out;
  out.reserve(bytes.size());
  size_t cursor = 0;
  for (uint8_t byte : bytes) {
    uint8_t key = password.empty() ? 0 : uint8_t(password[cursor]);
    if (!password.empty()) cursor = (cursor + 1) % password.size();
    out.push_back(uint8_t(byte ^ uint8_t(modifier + key)));
  }
  return out;
}

ExtendedHeader unix_mode_extended_header(uint32_t mode) {
  ExtendedHeader extended;
  put_word(extended.bytes, EXTENDED_UNIX_MODE);
  put_word(extended.bytes, uint16_t(mode & UNIX_PERMISSION_BITS));
  return extended;
}

ArchiveEntry stored_entry(const std::string& name, const ByteVector& content) {
  ArchiveEntry entry;
  entry.header.name = name;
  entry.data = content;
  return entry;
}

ArchiveEntry garbled_entry(const std::string& name, const ByteVector& content, uint8_t modifier,
                           const std::string& password) {
  ArchiveEntry entry = stored_entry(name, garble(content, modifier, password));
  entry.header.header_flags |= FLAG_GARBLED;
  entry.header.password_modifier = modifier;
  entry.header.original_size = uint32_t(content.size());
  entry.header.file_crc = crc32_of_bytes(content);
  return entry;
}

// Offsets come from the real basic header length. An overridden header_size changes only the value
// written, not where the CRC and the extended headers lie.
HeaderLayout ArchiveWriter::add_header(const HeaderFields& fields, const ByteVector& data) {
  ByteVector basic = basic_header_bytes(fields, data);
  HeaderLayout layout;
  layout.start = bytes_.size();
  layout.basic_start = layout.start + 4;
  layout.crc_start = layout.basic_start + basic.size();
  layout.extended_start = layout.crc_start + 4;
  ByteVector whole = header_bytes(fields, data);
  bytes_.insert(bytes_.end(), whole.begin(), whole.end());
  layout.data_start = bytes_.size();
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  layout.end = bytes_.size();
  return layout;
}

// A main header has no data, so its computed sizes are 0 and its file CRC is that of no bytes.
HeaderLayout ArchiveWriter::add_main_header(const HeaderFields& fields) { return add_header(fields, {}); }

HeaderLayout ArchiveWriter::add_entry(const ArchiveEntry& entry) { return add_header(entry.header, entry.data); }

size_t ArchiveWriter::add_end_of_archive() { return add_raw(end_of_archive_bytes()); }

size_t ArchiveWriter::add_raw(const ByteVector& bytes) {
  size_t offset = bytes_.size();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return offset;
}

HeaderFields main_header_fields(const std::string& name, const std::string& comment, uint32_t time_stamp) {
  HeaderFields fields;
  fields.name = name;
  fields.comment = comment;
  fields.time_stamp = time_stamp;
  fields.file_type = TYPE_COMMENT;
  fields.file_mode = 0;
  return fields;
}
