#include "support/inprocess_decode.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"
#include "decode/data_pass.h"
#include "decode/window_decoder.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "platform/platform.h"

namespace {

jmp_buf fatal_jump;
int fatal_status;

[[noreturn]] void catch_exit(int status) {
  fatal_status = status;
  longjmp(fatal_jump, 1);
}

std::string temp_path(const char* name) {
  return testing::TempDir() + "inprocess_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace

InProcessResult decode_in_process(const InProcessEntry& entry) {
  crc32_make_table();
  platform_set_waiting(false);
  const std::string input_path = temp_path("entry.bin");
  const std::string output_path_native = temp_path("decoded.bin");
  {
    std::ofstream file(input_path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(entry.data.data()), std::streamsize(entry.data.size()));
  }
  InProcessResult result;
  if (!archive_open(input_path.c_str())) {
    ADD_FAILURE() << "cannot open " << input_path;
    return result;
  }
  // The platform takes DOS paths; a path without backslashes is the same.
  output_stream = platform_open_write(output_path_native.c_str());
  output_is_text = false;

  header = ArchiveHeader{};
  header.method = uint16_t(entry.method);
  header.file_type = TYPE_BINARY;
  header.compressed_size = uint32_t(entry.data.size());
  header.original_size = entry.original_size;
  header.file_crc = entry.file_crc;
  header.garbled = entry.garbled;
  header.password_modifier = entry.password_modifier;
  options = RunOptions{};
  options.no_indicator = true;
  options.ungarble = entry.garbled;
  options.garble_password = entry.password.c_str();
  password_cursor = options.garble_password;
  progress_total = entry.original_size;

  testing::internal::CaptureStdout();
  platform_set_exit_hook(catch_exit);
  crc_register = 0xFFFFFFFF;
  // As in the program: held output is written before any message, and at
  // the end of the entry.
  console_set_before_output(flush_output);
  if (setjmp(fatal_jump) == 0) {
    decode_window();
    flush_output();
  } else {
    result.fatal = true;
    result.exit_status = fatal_status;
  }
  platform_set_exit_hook(nullptr);
  console_flush();  // the program's own output buffer, then the capture
  result.output = testing::internal::GetCapturedStdout();
  result.crc = ~crc_register;
  result.compressed_left = header.compressed_size;

  platform_close(output_stream);
  output_stream = -1;
  archive_close();
  std::ifstream decoded(output_path_native, std::ios::binary);
  result.decoded.assign(std::istreambuf_iterator<char>(decoded), std::istreambuf_iterator<char>());
  remove(input_path.c_str());
  remove(output_path_native.c_str());
  return result;
}
