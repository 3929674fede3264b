#include "support/inprocess_decode.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/console.h"
#include "common/crc32.h"
#include "decode/data_pass.h"
#include "decode/window_decoder.h"
#include "extract/extract.h"
#include "platform/platform.h"
#include "reference/reference_decoder.h"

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

// What ends a file: an end-of-archive header, so a reader that strays past
// the entry's data would meet bytes it must not take.
const uint8_t TRAILER[] = {0x60, 0xEA, 0x00, 0x00};

const char* ending_message(reference::Ending ending) {
  switch (ending) {
    case reference::Ending::kDone: return "";
    case reference::Ending::kBadData: return "Bad file data";
    case reference::Ending::kCantRead: return "Can't read file!  Damaged file?";
  }
  return "?";
}

void expect_same_as_reference(const InProcessEntry& entry, const std::vector<uint8_t>& file,
                              const std::vector<uint8_t>& window_before, const InProcessResult& fast) {
  reference::Decoder twin;
  memcpy(twin.window(), window_before.data(), WINDOW_SIZE);
  reference::Entry e;
  e.method = uint16_t(entry.method);
  e.garbled = entry.garbled;
  e.password_modifier = entry.password_modifier;
  e.password = entry.password;
  e.compressed_size = uint32_t(entry.data.size()) + entry.claimed_beyond_file;
  e.original_size = entry.original_size;
  // The file as the program saw it: the trailer only when the data is whole.
  size_t file_size = entry.claimed_beyond_file != 0 ? entry.data_offset + entry.data.size() : file.size();
  reference::Result ref = twin.decode(file.data(), file_size, entry.data_offset, e);

  EXPECT_EQ(fast.fatal, ref.ending != reference::Ending::kDone) << "fast: " << fast.output;
  if (fast.fatal && ref.ending != reference::Ending::kDone) {
    EXPECT_NE(fast.output.find(ending_message(ref.ending)), std::string::npos)
        << "fast: " << fast.output << " reference: " << ending_message(ref.ending);
  }
  if (fast.decoded != ref.output) {
    size_t k = 0;
    while (k < fast.decoded.size() && k < ref.output.size() && fast.decoded[k] == ref.output[k]) k++;
    ADD_FAILURE() << "the decoders differ from byte " << k << " (fast " << fast.decoded.size()
                  << " bytes, reference " << ref.output.size() << ")";
  }
  if (fast.fatal) return;  // the run ends: where it stood matters no more
  EXPECT_EQ(fast.crc, ref.crc);
  EXPECT_EQ(fast.position, ref.position) << "the archive stands elsewhere after the entry";
  EXPECT_EQ(fast.compressed_left, ref.data_left);
  EXPECT_EQ(memcmp(window, twin.window(), WINDOW_SIZE), 0) << "the window is left otherwise";
}

}  // namespace

InProcessResult decode_in_process(const InProcessEntry& entry) {
  crc32_make_table();
  platform_set_waiting(false);
  std::vector<uint8_t> file(entry.data_offset, 0xA5);
  file.insert(file.end(), entry.data.begin(), entry.data.end());
  if (entry.claimed_beyond_file == 0) file.insert(file.end(), TRAILER, TRAILER + sizeof TRAILER);

  const std::string input_path = temp_path("entry.bin");
  const std::string output_path_native = temp_path("decoded.bin");
  {
    std::ofstream out(input_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  InProcessResult result;
  if (!archive_open(input_path.c_str())) {
    ADD_FAILURE() << "cannot open " << input_path;
    return result;
  }
  // As in the program, which has read headers before the data: the buffer
  // is filled from the start of the file, so its edges lie at multiples of
  // its size and the data's offset moves them within the data.
  archive_getc();
  archive_seek(entry.data_offset);
  // The decoded bytes go through the extraction's own output to a file.
  int output_handle = open(output_path_native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const OutputSink* sink = output_file_sink(output_handle, false, false);

  reset_decoder_state();
  std::vector<uint8_t> window_before = entry.window_before.value_or(std::vector<uint8_t>(WINDOW_SIZE, 0));
  window_before.resize(WINDOW_SIZE);
  memcpy(window, window_before.data(), WINDOW_SIZE);

  header = ArchiveHeader{};
  header.method = uint16_t(entry.method);
  header.file_type = TYPE_BINARY;
  header.compressed_size = uint32_t(entry.data.size()) + entry.claimed_beyond_file;
  header.original_size = entry.original_size;
  header.file_crc = entry.file_crc;
  header.garbled = entry.garbled;
  header.password_modifier = entry.password_modifier;
  archive_start_data(header.compressed_size);

  testing::internal::CaptureStdout();
  platform_set_exit_hook(catch_exit);
  // As in the program: held output is written before any message, and at
  // the end of the entry.
  console_set_before_output(flush_output);
  if (setjmp(fatal_jump) == 0) {
    data_pass(entry.password.c_str(), true, sink);
  } else {
    result.fatal = true;
    result.exit_status = fatal_status;
  }
  platform_set_exit_hook(nullptr);
  console_flush();  // the program's own output buffer, then the capture
  result.output = testing::internal::GetCapturedStdout();
  result.crc = data_pass_crc();
  result.compressed_left = archive_stream.data_left;
  result.position = archive_tell();

  close(output_handle);
  reset_output_file();
  archive_close();
  std::ifstream decoded(output_path_native, std::ios::binary);
  result.decoded.assign(std::istreambuf_iterator<char>(decoded), std::istreambuf_iterator<char>());
  remove(input_path.c_str());
  remove(output_path_native.c_str());

  if (entry.compare_with_reference) expect_same_as_reference(entry, file, window_before, result);
  return result;
}
