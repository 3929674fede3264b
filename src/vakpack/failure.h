// How vakpack reports a problem: a Failure carries the whole message; main()
// prints it on standard error as "vakpack: <message>" and ends with status 1
// after the unfinished output file is removed.
#pragma once
#include <stdexcept>
#include <string>

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "<what>: <strerror(error)>"
[[noreturn]] void fail_with_errno(const std::string& what, int error);

// A path as messages show it: the text as the user gave it.
inline std::string quoted(const std::string& path) { return "'" + path + "'"; }
