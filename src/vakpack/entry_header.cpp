/*
 * Fills header fields for entries and the main header, always with host MS-DOS, and turns a time_t
 * into a DOS date-time through dos_date_time_at.
 */
#include "vakpack/entry_header.h"

#include "common/crc32.h"
#include "common/dos_date_time.h"

uint8_t modifier_for(const std::string& stored_name) {
  // Only the low 8 bits of the name's CRC-32 are kept, so a name always gives the same modifier.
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
  // The offset of the bare name, just past the last '\': for docs\a.txt it is 5, for a.txt it is
  // 0.
  fields.entry_position = last == std::string::npos ? 0 : uint16_t(last + 1);
  if (input.is_directory) {
    // No data; the CRC of no bytes is 0.
    fields.file_type = TYPE_DIRECTORY;
    fields.method = 0;
  } else {
    // Only files get the permission extended header, built from the whole st_mode.
    fields.extended.push_back(unix_mode_extended_header(input.mode));
  }
  return fields;
}

uint32_t dos_date_time_of(time_t t) { return dos_date_time_at(int64_t(t)); }

ByteVector main_header(const std::string& name, const std::string& comment, time_t made) {
  HeaderFields fields = main_header_fields(name, comment, dos_date_time_of(made));
  fields.host_os = HOST_MSDOS;
  return header_bytes(fields);
}
