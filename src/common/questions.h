// The questions the program asks ("Continue extraction? ", "Overwrite? ",
// "Create this directory? "): the one way the user is asked anything.
#pragma once

constexpr int ANSWER_CAPACITY = 40;

// One line of standard input, without its line end and carriage returns:
// at most capacity - 1 characters are kept, the rest of a longer line is
// read and dropped; the buffer is always NUL-terminated.  Returns the count
// kept.  A raw console (or a closed standard input) ends the run with "Can't
// accept input in RAW mode.  Try /y switch."; the end of input with nothing
// read ends it as Quit does, unless a break came with it.
int read_console_line(char* buffer, int capacity);

// The caller has printed the question.  true for Yes, false for No; Quit
// ends the run with status 1.  Anything else asks "Yes, No, or Quit? ".
bool query_yes_no();
