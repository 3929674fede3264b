#include "vakpack/entry_packer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/crc32.h"
#include "pack/encoder.h"
#include "vakpack/failure.h"

namespace {

ByteVector read_whole_file(const InputEntry& input) {
  int fd = open(input.native_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_with_errno("cannot read " + quoted(input.shown_path), errno);
  ByteVector bytes;
  bytes.reserve(size_t(input.size));
  uint8_t buffer[1 << 16];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      close(fd);
      fail_with_errno("cannot read " + quoted(input.shown_path), error);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (bytes.size() > MAX_ENTRY_SIZE) {
      close(fd);
      throw Failure(quoted(input.shown_path) + " grew past " + std::to_string(MAX_ENTRY_SIZE) +
                    " bytes while it was read");
    }
  }
  close(fd);
  return bytes;
}

// The password modifier is stored in the header in the clear, so any value
// does; one taken from the name keeps the output the same run after run.
uint8_t modifier_for(const std::string& stored_name) {
  return uint8_t(crc32_of(reinterpret_cast<const uint8_t*>(stored_name.data()), stored_name.size()) & 0xFF);
}

HeaderFields entry_fields(const InputEntry& input) {
  HeaderFields fields;
  fields.host_os = HOST_MSDOS;
  fields.name = input.stored_name;
  fields.time_stamp = dos_date_time_of(input.modified);
  fields.file_mode = input.is_directory ? ATTR_DIRECTORY : ATTR_ARCHIVE;
  if (input.read_only) fields.file_mode |= ATTR_READ_ONLY;
  size_t last = input.stored_name.find_last_of('\\');
  fields.entry_position = last == std::string::npos ? 0 : uint16_t(last + 1);
  return fields;
}

}  // namespace

uint32_t dos_date_time_of(time_t t) {
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return (1u << 21) | (1u << 16);
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  if (year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  int second = std::min(local.tm_sec, 59);  // a leap second
  return (uint32_t(year - 1980) << 25) | (uint32_t(local.tm_mon + 1) << 21) | (uint32_t(local.tm_mday) << 16) |
         (uint32_t(local.tm_hour) << 11) | (uint32_t(local.tm_min) << 5) | uint32_t(second / 2);
}

ByteVector text_to_stored(const ByteVector& bytes) {
  ByteVector out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); i++) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out.push_back(bytes[i]);
  }
  return out;
}

PackedEntry pack_entry(const InputEntry& input, const PackSettings& settings) {
  PackedEntry packed;
  HeaderFields fields = entry_fields(input);
  if (input.is_directory) {
    // No data; the CRC of no bytes is 0.
    fields.file_type = TYPE_DIRECTORY;
    fields.method = 0;
    packed.file_type = TYPE_DIRECTORY;
    packed.header = header_bytes(fields);
    return packed;
  }

  ByteVector content = read_whole_file(input);
  packed.file_type = TYPE_BINARY;
  if (input.as_text) {
    // A NUL byte says the file is not text; it is kept byte for byte.
    if (std::find(content.begin(), content.end(), uint8_t(0)) != content.end()) {
      packed.text_refused = true;
    } else {
      content = text_to_stored(content);
      packed.file_type = TYPE_TEXT;
    }
  }
  packed.original_size = uint32_t(content.size());

  ByteVector stored = content;
  packed.method = 0;
  if (settings.method != 0 && !content.empty()) {
    pack::EncoderSettings encoder;
    encoder.method = settings.method;
    encoder.progress = settings.progress;
    ByteVector compressed = pack::compress(content, encoder);
    // Data that does not shrink is stored instead.
    if (compressed.size() < content.size()) {
      stored = std::move(compressed);
      packed.method = uint8_t(settings.method);
    }
  }

  fields.method = packed.method;
  fields.file_type = uint8_t(packed.file_type);
  fields.original_size = packed.original_size;
  fields.file_crc = crc32_of(content.data(), content.size());
  fields.compressed_size = uint32_t(stored.size());
  if (!settings.password.empty()) {
    fields.header_flags |= FLAG_GARBLED;
    fields.password_modifier = modifier_for(input.stored_name);
    stored = garble(stored, fields.password_modifier, settings.password);
  }
  packed.header = header_bytes(fields, stored);
  packed.data = std::move(stored);
  return packed;
}

ByteVector main_header(const std::string& name, const std::string& comment, time_t made) {
  HeaderFields fields = main_header_fields(name, comment, dos_date_time_of(made));
  fields.host_os = HOST_MSDOS;
  return header_bytes(fields);
}
