/*
 * Gets the password from one of four sources: none, an environment variable, the first line of a
 * file or standard input, or two matching answers typed at the terminal. Every source except none
 * ends with the same checks, which reject an empty password or one holding a NUL byte. While
 * prompting, echo is turned off and the saved settings are handed to set_terminal_to_restore, so
 * the output file's signal handler can turn echo back on if the run is interrupted.
 */
#include "vakpack/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vakpack/failure.h"
#include "vakpack/output_file.h"

namespace {

// The first line: up to the first LF, a CR before it dropped.
std::string first_line(const std::string& text) {
  // With no LF, find gives npos and substr takes the whole text.
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string read_all(int fd, const std::string& shown) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_with_errno("cannot read the password from " + shown, errno);
    if (got == 0) break;
    text.append(buffer, size_t(got));
    // Only the first line is used, so reading stops once an LF has arrived.
    if (text.find('\n') != std::string::npos) break;
  }
  return text;
}

// One line from the terminal with echo off.
std::string ask(int tty, const char* question) {
  if (::write(tty, question, strlen(question)) < 0) fail_with_errno("cannot ask for the password", errno);
  struct termios saved, quiet;
  // tcgetattr fails when tty is not a terminal; the line is then read with echo unchanged.
  bool have_terminal = tcgetattr(tty, &saved) == 0;
  if (have_terminal) {
    quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // Registered before echo goes off, so a signal arriving after that point finds the settings to
    // restore.
    set_terminal_to_restore(tty, &saved);
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  std::string line;
  char c;
  for (;;) {
    ssize_t got = read(tty, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    // End of input or a read error also ends the line, keeping what was read so far.
    if (got <= 0 || c == '\n') break;
    line += c;
  }
  if (have_terminal) {
    tcsetattr(tty, TCSAFLUSH, &saved);
    // Cleared only after echo is back on.
    set_terminal_to_restore(-1, nullptr);
  }
  // The typed LF was not echoed; this moves the next output to a new line.
  if (::write(tty, "\n", 1) < 0) {
    // Nothing more to do: the answer is already read.
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string obtain_password(PasswordSource source, const std::string& where) {
  std::string password;
  switch (source) {
    case PasswordSource::kNone:
      // Returns before the empty check, so an empty password is accepted only for kNone.
      return "";
    case PasswordSource::kEnvironment: {
      const char* value = getenv(where.c_str());
      // A variable that is set but empty passes here and fails at the empty check below.
      if (value == nullptr) throw Failure("the environment variable " + where + " (the password) is not set");
      password = value;
      break;
    }
    case PasswordSource::kFile: {
      if (where == "-") {
        password = first_line(read_all(0, "standard input"));
      } else {
        int fd = open(where.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail_with_errno("cannot read the password file " + quoted(where), errno);
        std::string text = read_all(fd, quoted(where));
        close(fd);
        password = first_line(text);
      }
      break;
    }
    case PasswordSource::kPrompt: {
      int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
      if (tty < 0)
        throw Failure("no terminal to ask the password on; use --password-env=VAR or --password-file=FILE");
      password = ask(tty, "Password (not echoed): ");
      std::string again = ask(tty, "The same again: ");
      close(tty);
      // Compared only after both answers are read and the terminal is closed.
      if (password != again) throw Failure("the two passwords differ");
      break;
    }
  }
  if (password.empty()) throw Failure("the password is empty");
  // The program takes the password from its command line (-gPASSWORD).
  if (password.find('\0') != std::string::npos)
    throw Failure("the password holds a NUL byte, which no command line can carry");
  return password;
}
