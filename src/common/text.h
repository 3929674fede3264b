// Small text services on DOS paths and answers.
#pragma once

// a to z as A to Z; every other byte as it is (DOS upper-cases no other
// letter).
inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
// The same in place, over a whole text.
void upper_case(char* text);

// Skips a path's root part: a leading drive ("C:"), one leading dot
// directory or dot-dot directory with its backslash (taken as a backslash),
// and one leading backslash.
const char* strip_path_prefix(const char* path);
