// Extraction: an entry into a file or directory, the overwrite policy and
// the directories along the way.
//
// output_stream and output_path are valid at every moment for the exit
// clean-up: the path is recorded just before the file is opened and emptied
// only when the file is finished (or was never opened), so any abnormal end
// in between closes and deletes the half-written file.
#pragma once
#include <cstdint>

#include "archive/archive_format.h"

extern int output_stream;  // handle, or -1 for none
extern char output_path[PATH_CAPACITY];
extern bool output_is_text;  // the open file translates LF to CR LF

int extract_entry();
// 0 go on, 1 skipped after a message ending in ", ", -1 No at "Overwrite? ".
int decide_overwrite(const char* path);
void make_directories(const char* path, uint16_t file_type);
// Position of the next '\' at or after p; the end of the text for a
// directory entry; nullptr otherwise.
const char* next_path_separator(const char* p, uint16_t file_type);
bool file_exists(const char* path);
uint32_t existing_file_time(const char* path);
void set_file_time(const char* path, uint32_t date_time);
void set_file_attributes(const char* path, uint16_t mode);

// The output file's bytes are held back and written in large pieces: one
// large write costs the system far less than one per window.  write_output
// copies them into a buffer of OUTPUT_HOLD_SIZE bytes; hold_output holds them
// where they are, for a caller that keeps them there until flush_output.
// flush_output writes what is held; it runs at the end of each entry and,
// through the console, before anything is shown and before a break is acted
// on, so a failed write ends the run at the same point of the output as if
// every window had been written at once.
// The size is a build setting (see the archive buffer's): at least 2, room
// for a translated line feed.
#ifndef VAVEVA_OUTPUT_BUFFER
#define VAVEVA_OUTPUT_BUFFER (256 * 1024)
#endif
constexpr uint32_t OUTPUT_HOLD_SIZE = VAVEVA_OUTPUT_BUFFER;
static_assert(OUTPUT_HOLD_SIZE >= 2);
void write_output(const uint8_t* bytes, uint32_t count);
void hold_output(const uint8_t* bytes, uint32_t count);
void flush_output();

// Writes a text entry's bytes: top bit cleared for entries from other
// systems, each LF written as CR LF.
void write_text(const uint8_t* bytes, uint32_t count, bool mask_high_bits);
// A name part that would leave the target directory: it begins with '\' or
// '/', starts with a drive, or has a ".." component.
bool is_unsafe_name(const char* name);
