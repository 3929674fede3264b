// Damaged archives end cleanly.  A small archive (a stored file, a
// directory, a compressed file inside it) is cut at every byte offset, and
// separately has every one of its bits flipped in turn; each damaged copy is
// extracted with -x -y into a fresh directory.  Every run must end by itself
// (no crash, no sanitizer report, no hang) with one of the program's own
// endings, and must leave no partial file: whatever file stands on disk was
// carried through its whole data pass, and one whose data checked out holds
// exactly the content of an entry.  A file whose data failed its check is
// kept, as the program does for a data error, but must be reported so.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/encoder.h"
#include "support/reference_check.h"
#include "support/sfx_rig.h"

namespace {

namespace fs = std::filesystem;

struct SweepArchive {
  ByteVector bytes;
  std::vector<ByteVector> contents;  // every entry's decoded data
};

// About 300 bytes.  The contents hold no LF and no byte above 0x7F, so a
// flip that turns an entry into a text entry or moves it to another host
// does not change what a correct extraction writes; the names hold no byte
// that one flip turns into a line end, so the output stays parseable.
const SweepArchive& sweep_archive() {
  static const SweepArchive archive = [] {
    SweepArchive a;
    const uint32_t stamp = dos_date_time(2023, 3, 14, 15, 9, 26);
    ArchiveWriter w;
    w.add_main_header(main_header_fields("SWEEP.VAK", "Sweep\n", stamp));

    ByteVector stored = rig::text_bytes("Stored entry, read me first.");
    ArchiveEntry first = stored_entry("READ.ME", stored);
    first.header.time_stamp = stamp;
    w.add_entry(first);

    ArchiveEntry dir = stored_entry("SUB", {});
    dir.header.file_type = TYPE_DIRECTORY;
    dir.header.file_mode = ATTR_DIRECTORY;
    dir.header.time_stamp = stamp;
    w.add_entry(dir);

    std::string text;
    for (int i = 0; i < 6; i++) text += "Compressed entry number " + std::to_string(i) + " of the sweep. ";
    ByteVector plain = rig::text_bytes(text);
    ArchiveEntry packed;
    packed.header.name = "SUB\\DATA.TXT";
    packed.header.method = 1;
    packed.header.time_stamp = stamp;
    packed.header.original_size = uint32_t(plain.size());
    packed.header.file_crc = crc32_of_bytes(plain);
    packed.data = pack::compress(plain);
    EXPECT_TRUE(reference_decodes_to(packed.data, 1, plain));
    w.add_entry(packed);
    w.add_end_of_archive();

    a.bytes = w.bytes();
    a.contents = {stored, {}, plain};
    return a;
  }();
  return archive;
}

// The output's last line, without its line end; "" when the output does not
// end with a whole line.
std::string last_line(const std::string& out) {
  if (out.size() < 2 || out.back() != '\n') return "";
  size_t previous = out.rfind('\n', out.size() - 2);
  size_t start = previous == std::string::npos ? 0 : previous + 1;
  return out.substr(start, out.size() - 1 - start);
}

// A fatal message stands on a line of its own at the very end.
bool is_fatal_ending(const std::string& out) {
  static const std::regex message(
      "Bad archive header|Header data error|Can't read file!  Damaged file\\?|Bad file data|"
      "Can't write file!  Disk full\\?|Found +[0-9]+ error\\(s\\)!");
  return std::regex_match(last_line(out), message);
}

bool is_count_ending(const std::string& out) {
  static const std::regex count(" +[0-9]+ file\\(s\\)");
  return std::regex_match(last_line(out), count);
}

std::string slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The name of every file the run announced with "Extracting", and how its
// data pass ended: "OK", "Data error" or "" (did not end: a fatal message
// followed).
std::map<std::string, std::string> data_verdicts(const std::string& out) {
  std::map<std::string, std::string> verdicts;
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(out.substr(from, nl - from));
  lines.push_back(out.substr(from));
  const std::string announce = "Extracting ", other_os = ", Binary file from another OS!";
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    // The archive comment has no line end of its own: the first announce may
    // follow it on the same line.
    size_t at = lines[i].find(announce);
    if (at == std::string::npos) continue;
    std::string name = lines[i].substr(at + announce.size());
    if (name.size() >= other_os.size() && name.compare(name.size() - other_os.size(), other_os.size(), other_os) == 0)
      name.resize(name.size() - other_os.size());
    const std::string& data_line = lines[i + 1];
    std::string verdict;
    if (data_line.size() >= 5 && data_line.compare(data_line.size() - 5, 5, "OK   ") == 0)
      verdict = "OK";
    else if (data_line.size() >= 11 && data_line.compare(data_line.size() - 11, 11, "Data error!") == 0)
      verdict = "Data error";
    verdicts[slashes(name)] = verdict;
  }
  return verdicts;
}

ByteVector file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// How the runs of a sweep ended, by their last line (for the summary the
// sweeps print).
std::map<std::string, int> endings;

void tally(const std::string& out, int status) {
  std::string line = last_line(out);
  if (status == 0)
    line = "count line (status 0)";
  else if (line.rfind("Found", 0) == 0)
    line = "Found n error(s)!";
  endings[line]++;
}

std::string summary() {
  std::string text;
  for (const auto& [line, count] : endings) text += "\n             " + std::to_string(count) + "  " + line;
  endings.clear();
  return text;
}

// Runs the program on `archive` (extraction with paths, assume Yes) in an
// empty directory and checks the ending and what it left on disk.
::testing::AssertionResult extracts_cleanly(const ByteVector& archive, const std::string& what) {
  const SweepArchive& sweep = sweep_archive();
  rig::TempDir dir;
  std::string sfx = dir.file("setup.sfx");
  std::string out_dir = dir.file("out");
  fs::create_directory(out_dir);
  rig::make_sfx(sfx, archive);
  rig::RunRequest request;
  request.sfx = sfx;
  request.args = {"-x", "-y"};
  request.cwd = out_dir;
  request.timeout_ms = 30000;
  rig::RunResult r = rig::run_program(request);

  auto failure = [&](const std::string& why) {
    return ::testing::AssertionFailure() << what << ": " << why << "\n--- output ---\n" << r.out
                                         << "\n--- standard error ---\n" << r.err;
  };
  if (r.timed_out) return failure("the run did not end");
  if (!r.exited) return failure("ended by signal " + std::to_string(r.signal));
  if (!r.err.empty()) return failure("wrote to standard error");
  if (r.status == 0) {
    if (!is_count_ending(r.out)) return failure("status 0 without the count line at the end");
  } else if (r.status == 1) {
    if (!is_fatal_ending(r.out)) return failure("status 1 without one of the program's fatal messages");
  } else {
    return failure("exit status " + std::to_string(r.status));
  }

  tally(r.out, r.status);
  std::map<std::string, std::string> verdicts = data_verdicts(r.out);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(out_dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory()) continue;
    std::string name = fs::relative(it->path(), out_dir).string();
    auto found = verdicts.find(name);
    if (found == verdicts.end()) return failure("left " + name + ", which it never announced");
    if (found->second.empty()) return failure("left " + name + ", whose data pass did not end");
    if (found->second == "Data error") continue;  // kept on purpose, reported and counted
    ByteVector bytes = file_bytes(it->path());
    bool known = false;
    for (const ByteVector& content : sweep.contents) known = known || bytes == content;
    if (!known) return failure("left " + name + " with a content no entry has, after OK");
  }
  return ::testing::AssertionSuccess();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(FaultSweep, IntactArchiveExtractsEveryEntry) {
  const SweepArchive& sweep = sweep_archive();
  rig::TempDir dir;
  rig::make_sfx(dir.file("setup.sfx"), sweep.bytes);
  fs::create_directory(dir.file("out"));
  rig::RunRequest request;
  request.sfx = dir.file("setup.sfx");
  request.args = {"-x", "-y"};
  request.cwd = dir.file("out");
  rig::RunResult r = rig::run_program(request);
  ASSERT_TRUE(r.exited) << r.out << r.err;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(is_count_ending(r.out)) << r.out;
  EXPECT_EQ(file_bytes(dir.file("out/READ.ME")), sweep.contents[0]);
  EXPECT_TRUE(fs::is_directory(dir.file("out/SUB")));
  EXPECT_EQ(file_bytes(dir.file("out/SUB/DATA.TXT")), sweep.contents[2]);
  EXPECT_TRUE(extracts_cleanly(sweep.bytes, "intact"));
  endings.clear();
}

TEST(FaultSweep, ArchiveCutAtEveryOffset) {
  const ByteVector& whole = sweep_archive().bytes;
  auto start = std::chrono::steady_clock::now();
  int failures = 0;
  for (size_t length = 0; length < whole.size() && failures < 5; length++) {
    ByteVector cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
    ::testing::AssertionResult ok = extracts_cleanly(cut, "cut to " + std::to_string(length) + " bytes");
    EXPECT_TRUE(ok);
    if (!ok) failures++;
  }
  printf("[ sweep    ] %zu cuts in %.1f s, endings:%s\n", whole.size(), seconds_since(start), summary().c_str());
}

// The bit flips in four slices of the archive, so that ctest can run them
// side by side.
class BitFlipSweep : public ::testing::TestWithParam<int> {};

TEST_P(BitFlipSweep, EveryBitFlippedInTurn) {
  const ByteVector& whole = sweep_archive().bytes;
  const size_t slices = 4, slice = size_t(GetParam());
  size_t from = whole.size() * slice / slices, to = whole.size() * (slice + 1) / slices;
  auto start = std::chrono::steady_clock::now();
  int failures = 0;
  for (size_t offset = from; offset < to && failures < 5; offset++) {
    for (int bit = 0; bit < 8 && failures < 5; bit++) {
      ByteVector damaged = whole;
      damaged[offset] ^= uint8_t(1u << bit);
      ::testing::AssertionResult ok = extracts_cleanly(
          damaged, "bit " + std::to_string(bit) + " of byte " + std::to_string(offset) + " flipped");
      EXPECT_TRUE(ok);
      if (!ok) failures++;
    }
  }
  printf("[ sweep    ] bytes %zu..%zu of %zu, %zu flips in %.1f s, endings:%s\n", from, to - 1, whole.size(),
         (to - from) * 8, seconds_since(start), summary().c_str());
}

INSTANTIATE_TEST_SUITE_P(Slices, BitFlipSweep, ::testing::Range(0, 4));

}  // namespace
