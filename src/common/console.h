// The run's services on the ground floor: everything the program says, the
// ends of a run on an error, and the delivery of a break.  Every layer
// above reports through here.
//
// Everything goes to standard output.  Every output is also a point at
// which a recorded break (Ctrl-C, SIGTERM, SIGHUP) is acted on, as DOS did
// during console output.
#pragma once
#include <cstddef>

// The driver installs the function that ends the run on a break.
void console_set_break_action(void (*action)());
// Acts on a recorded break, if there is one.  Also the point, once per
// entry, at which a break is noticed while the program only reads and
// writes files (the format's poll_console).
void console_check_break();
// The extraction installs the function that writes the output it holds
// back; it runs before anything is shown and before a break is acted on, so
// a failed write is reported where it would be if nothing were held back.
void console_set_before_output(void (*hook)());

void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Bytes exactly as given (a comment shown with -a).
void console_write(const char* bytes, size_t count);
// Makes pending output visible (before a question waits, after a progress
// figure on a terminal).
void console_flush();

// Prints a comment byte by byte: control bytes other than tab, line feed and
// carriage return show as '?'; nothing is added at the end.
void show_comment(const char* text);

// Prints "\n", the message and "\n", then ends the run with status 1.  The
// one way a run stops on an error.
[[noreturn]] void report_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Damaged compressed data: "Bad file data", after a 5-second wait when the
// entry is garbled (so that wrong passwords cannot be tried fast).
[[noreturn]] void report_bad_data(bool garbled);
