// Standard output through the program's own buffer, in every build: the
// release program has no C library streams, and the other builds run the
// same code so that the tests see what ships.
#pragma once
#include "platform/format.h"

// The sink for standard output.  What is put there reaches handle 1 when the
// buffer is full, at console_output_flush, and at exit (platform_exit).  A
// failed write loses the text, as a stream would; it is never retried.
TextSink& console_output();
void console_output_flush();
// One print is complete: when standard output is a terminal it is shown now,
// so a person sees each line as it is printed.
void console_output_print_done();
