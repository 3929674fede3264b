/*
 * Holds a self-extracting file, or one entry's stored bytes, to the reference decoder and returns
 * gtest assertion results that say what went wrong. The archive check finds where the archive
 * starts in the file and passes only when the headers and every entry's CRC are accepted.
 */
#include "support/reference_check.h"

#include <fstream>
#include <iterator>

#include "pack/archive_search.h"
#include "reference/reference_archive.h"

::testing::AssertionResult reference_tests_archive_ok(const std::string& sfx_path, const std::string& password) {
  std::ifstream in(sfx_path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<size_t> start = pack::find_archive_start(file);
  if (!start) return ::testing::AssertionFailure() << "no archive in " << sfx_path;
  reference::TestedArchive tested = reference::test_archive(file, *start, password);
  if (!tested.headers_ok) return ::testing::AssertionFailure() << tested.problem;
  for (const reference::TestedEntry& e : tested.entries)
    if (!e.crc_ok) return ::testing::AssertionFailure() << "the reference decoder rejects " << e.name;
  return ::testing::AssertionSuccess() << tested.entries.size() << " entries";
}

::testing::AssertionResult reference_decodes_to(const ByteVector& stored, int method, const ByteVector& original,
                                                uint8_t modifier, const std::string& password) {
  reference::Entry entry;
  entry.method = uint16_t(method);
  // An empty password means the entry is not garbled.
  entry.garbled = !password.empty();
  entry.password_modifier = modifier;
  entry.password = password;
  entry.compressed_size = uint32_t(stored.size());
  entry.original_size = uint32_t(original.size());
  reference::Decoder decoder;
  // The stored bytes are the whole file here, so the data starts at offset 0.
  reference::Result result = decoder.decode(stored.data(), stored.size(), 0, entry);
  if (result.ending != reference::Ending::kDone) return ::testing::AssertionFailure() << "the reference decoder failed";
  if (result.output != original) return ::testing::AssertionFailure() << "the reference decodes other bytes";
  // Right output is not enough: the entry's compressed bytes must all be read.
  if (result.data_left != 0) return ::testing::AssertionFailure() << result.data_left << " data bytes left unread";
  return ::testing::AssertionSuccess();
}
