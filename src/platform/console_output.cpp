#include "platform/console_output.h"

#include "platform/platform.h"
#include "platform/system_calls.h"

namespace {

char buffer[4096];
// Whether standard output is a terminal: -1 until asked, asked again after
// a redirection.
int output_is_terminal = -1;
int saved_stdout = -1;

void write_buffer(TextSink& sink) {
  size_t count = size_t(sink.next - buffer);
  sink.next = buffer;
  platform_write(1, buffer, count);
}

TextSink output = {buffer, buffer + sizeof buffer, write_buffer, 0, true};

}  // namespace

TextSink& console_output() { return output; }

void console_output_flush() {
  if (output.next != buffer) write_buffer(output);
}

void console_output_print_done() {
  if (platform_stdout_is_terminal()) console_output_flush();
}

// Asked once, and again only after a redirection: what standard output is
// does not change during a run.
bool platform_stdout_is_terminal() {
  if (output_is_terminal < 0) {
    KernelTerminalModes modes;
    output_is_terminal = sys_ioctl(1, TCGETS, &modes) == 0 ? 1 : 0;
  }
  return output_is_terminal != 0;
}

void platform_stdout_to_null() {
  console_output_flush();
  saved_stdout = int(sys_dup(1));
  long null_device = sys_openat(AT_FDCWD, "/dev/null", O_WRONLY | O_CLOEXEC, 0);
  if (null_device < 0) return;
  sys_dup2(int(null_device), 1);
  sys_close(int(null_device));
  output_is_terminal = -1;
}

void platform_stdout_restore() {
  if (saved_stdout < 0) return;
  console_output_flush();
  sys_dup2(saved_stdout, 1);
  sys_close(saved_stdout);
  saved_stdout = -1;
  output_is_terminal = -1;
}
