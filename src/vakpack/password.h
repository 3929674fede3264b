// Where the garbling password comes from.  It is never given as the text of
// an option, so it does not land in the shell's history or in the process
// list: it is asked on the terminal, read from an environment variable, or
// read from the first line of a file (or of standard input).
#pragma once
#include <string>

enum class PasswordSource { kNone, kPrompt, kEnvironment, kFile };

// Throws Failure when the password cannot be had or is empty.
std::string obtain_password(PasswordSource source, const std::string& where);
