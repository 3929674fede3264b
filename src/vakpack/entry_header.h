// What an entry's header holds, and the archive's main header.
//
// Every entry is written with host 0 (MS-DOS): the program then keeps names
// byte for byte (it masks the names of any other host to 7 bits), applies the
// read-only attribute, and writes text entries without masking their bytes.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "pack/archive_writer.h"
#include "vakpack/inputs.h"

// The header fields of `input` that do not depend on its data: name, time,
// attributes, for a file its permission bits (an extended header: the read,
// write and execute bits alone) and for a folder its type.  The caller fills
// in the method, type, sizes, CRC and garbling of a file.  Folders carry no
// permission bits: the program makes them as it always has.
HeaderFields entry_fields(const InputEntry& input);

// The password modifier of an entry.  It is stored in the header in the
// clear, so any value does; one taken from the name keeps the output the same
// run after run.
uint8_t modifier_for(const std::string& stored_name);

// The main header: the archive named `name`, made at `made`, with `comment`.
ByteVector main_header(const std::string& name, const std::string& comment, time_t made);

// A time as a DOS date-time in local time, seconds halved; times before 1980
// or after 2107 become the nearest date-time the format holds.
uint32_t dos_date_time_of(time_t t);
