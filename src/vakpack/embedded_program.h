// The padded program, carried inside vakpack so that one file is enough to
// make self-extracting files.
//
// In a release build these are the bytes of build/vaveva: the stripped
// program padded with zeros to VAVEVA_PAD_SIZE.  A build whose program is not
// padded (the sanitizer build, whose program is far too big for the search
// window) carries VAVEVA_PAD_SIZE zero bytes instead and says so through
// embedded_program_is_real: its self-extracting files have the archive at the
// usual offset but no program in front, and run only under a program started
// with the file's path as argv[0].
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t EMBEDDED_PROGRAM_SIZE = VAVEVA_PAD_SIZE;
extern const uint8_t embedded_program[EMBEDDED_PROGRAM_SIZE];
extern const bool embedded_program_is_real;
