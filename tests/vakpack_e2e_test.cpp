// End-to-end tests of the archive builder: vakpack packs a tree, the program
// lists, tests and extracts the result, and what comes out is compared with
// what went in (bytes, modification times, the read-only attribute).  Bad
// input must end vakpack with a clear message, a non-zero status and no
// output file, not even a temporary one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "pack/archive_writer.h"
#include "support/reference_check.h"
#include "support/sfx_rig.h"

#ifdef VAKPACK_PROGRAM

namespace {

namespace fs = std::filesystem;

// The warning a vakpack without a real program (sanitizer build) prints for
// every self-extracting file it writes.
std::string without_build_warning(std::string err) {
  const std::string start = "vakpack: warning: this build of vakpack carries no program";
  size_t at;
  while ((at = err.find(start)) != std::string::npos) {
    size_t end = at;
    for (int lines = 0; lines < 3 && end != std::string::npos; lines++) end = err.find('\n', end) + 1;
    err.erase(at, end == 0 ? std::string::npos : end - at);
  }
  return err;
}

struct Tool {
  int status = -1;
  std::string out, err;
};

// Runs vakpack in `cwd` through /usr/bin/env, so that the run can be given
// environment variables (TZ=UTC always, like every run of the rig).
Tool vakpack(const std::string& cwd, const std::vector<std::string>& args,
             const std::vector<std::string>& environment = {}, const std::string* input = nullptr) {
  rig::RunRequest request;
  request.sfx = "/usr/bin/env";
  request.direct = true;
  request.args = environment;
  request.args.push_back("TZ=UTC");
  request.args.push_back(VAKPACK_PROGRAM);
  request.args.insert(request.args.end(), args.begin(), args.end());
  request.cwd = cwd;
  if (input != nullptr) {
    request.input = rig::Input::kBytes;
    request.input_bytes = *input;
  }
  rig::RunResult result = rig::run_program(request);
  EXPECT_TRUE(result.exited && !result.timed_out) << "vakpack did not end by itself";
  return {result.exited ? result.status : -1, result.out, without_build_warning(result.err)};
}

// Runs the program on a self-extracting file (through argv[0], so that the
// sanitizer build works as well).
rig::RunResult run_sfx(const std::string& cwd, const std::string& sfx, const std::vector<std::string>& args) {
  rig::RunRequest request;
  request.sfx = sfx;
  request.args = args;
  request.cwd = cwd;
  return rig::run_program(request);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void set_mtime(const std::string& path, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool owner_writable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

time_t mtime_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// What a tree holds, as the comparison sees it.
struct Node {
  bool directory = false;
  std::string content;
  time_t mtime = 0;
  bool writable = true;
};

std::map<std::string, Node> snapshot(const std::string& root) {
  std::map<std::string, Node> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    Node node;
    std::string path = item.path().string();
    node.directory = item.is_directory();
    if (!node.directory) node.content = read_file(path);
    node.mtime = mtime_of(path);
    node.writable = owner_writable(path);
    tree[fs::relative(item.path(), root).string()] = node;
  }
  return tree;
}

// The extracted tree must hold the same files and folders; every file the
// same bytes (after `expected_content` for text entries), its time rounded
// down to 2 seconds, and its read-only attribute.
void expect_same_tree(const std::map<std::string, Node>& original, const std::string& extracted_root,
                      const std::map<std::string, std::string>& expected_content = {}) {
  std::map<std::string, Node> extracted = snapshot(extracted_root);
  std::vector<std::string> want, got;
  for (const auto& [path, node] : original) want.push_back(path);
  for (const auto& [path, node] : extracted) got.push_back(path);
  ASSERT_EQ(got, want) << "the extracted tree holds other names";
  for (const auto& [path, node] : original) {
    const Node& out = extracted.at(path);
    ASSERT_EQ(out.directory, node.directory) << path;
    if (node.directory) continue;
    auto special = expected_content.find(path);
    EXPECT_TRUE(out.content == (special == expected_content.end() ? node.content : special->second))
        << path << ": content differs";
    EXPECT_EQ(out.mtime, node.mtime - node.mtime % 2) << path << ": time differs";
    EXPECT_EQ(out.writable, node.writable) << path << ": read-only attribute differs";
  }
}

// A copy of samples/ with an empty folder, a CR LF text file, a read-only
// file and times chosen to exercise the 2-second rounding (odd seconds).
class PackTest : public ::testing::Test {
 protected:
  rig::TempDir dir;
  std::string tree = dir.file("tree");

  void SetUp() override {
    fs::copy(VAKPACK_SAMPLES, tree, fs::copy_options::recursive);
    fs::create_directories(tree + "/empty folder");
    write_file(tree + "/docs/dos.txt", "line one\r\nline two\r\n\r\nlast line\r\n");
    time_t t = 1001203205;  // 2001-09-23 00:00:05 UTC
    for (const auto& item : fs::recursive_directory_iterator(tree)) {
      if (!item.is_directory()) set_mtime(item.path().string(), t);
      t += 86400 * 97 + 3607;  // odd steps: odd and even seconds
    }
    chmod((tree + "/docs/notes/todo.txt").c_str(), 0444);
  }

  // Extracts `sfx` with x into a fresh folder; returns its path.
  std::string extract(const std::string& sfx, const std::vector<std::string>& switches = {}) {
    std::string out = dir.file("out" + std::to_string(extractions_++));
    fs::create_directories(out);
    std::vector<std::string> args = {"-x", "-y"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back("out" + std::to_string(extractions_ - 1) + "/");
    rig::RunResult result = run_sfx(dir.path(), sfx, args);
    EXPECT_TRUE(result.exited && result.status == 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    return out;
  }

  int extractions_ = 0;
};

struct RoundTrip {
  int method;
  bool password;
};

void PrintTo(const RoundTrip& r, std::ostream* os) {
  *os << "method " << r.method << (r.password ? ", garbled" : ", plain");
}

class RoundTripTest : public PackTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, TreeComesBackExactly) {
  const RoundTrip& param = GetParam();
  std::vector<std::string> args = {"-o", "setup.sfx", "-m", std::to_string(param.method), "--text=*.txt",
                                   "-C", "tree", "."};
  std::vector<std::string> switches;
  if (param.password) {
    write_file(dir.file("password"), "Se cret/\\!\n");
    args.push_back("--password-file=password");
    switches.push_back("-gSe cret/\\!");
  }
  std::map<std::string, Node> original = snapshot(tree);
  Tool packed = vakpack(dir.path(), args);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "");
  std::string sfx = dir.file("setup.sfx");
  EXPECT_TRUE(owner_writable(sfx));
  EXPECT_EQ(access(sfx.c_str(), X_OK), 0) << "the self-extracting file is not executable";

  std::vector<std::string> test_args = {"-t"};
  test_args.insert(test_args.end(), switches.begin(), switches.end());
  EXPECT_TRUE(reference_tests_archive_ok(sfx, param.password ? "Se cret/\\!" : ""));
  rig::RunResult tested = run_sfx(dir.path(), sfx, test_args);
  EXPECT_TRUE(tested.exited && tested.status == 0) << tested.out;
  EXPECT_EQ(tested.out.find("error"), std::string::npos) << tested.out;
  EXPECT_NE(tested.out.find("Testing docs\\notes\\todo.txt"), std::string::npos) << tested.out;

  // The .txt files are text entries: their CR LF came back, the LF-only
  // ones got CR LF.
  std::map<std::string, std::string> expected;
  for (const auto& [path, node] : original) {
    if (node.directory || path.size() < 4 || path.substr(path.size() - 4) != ".txt") continue;
    std::string crlf;
    for (size_t i = 0; i < node.content.size(); i++) {
      if (node.content[i] == '\n' && (i == 0 || node.content[i - 1] != '\r')) crlf += '\r';
      crlf += node.content[i];
    }
    expected[path] = crlf;
  }
  ASSERT_EQ(expected.at("docs/dos.txt"), original.at("docs/dos.txt").content);
  expect_same_tree(original, extract(sfx, switches), expected);

  if (param.password) {
    rig::RunResult refused = run_sfx(dir.path(), sfx, {"-t"});
    EXPECT_NE(refused.out.find("File is encrypted, Skipped docs\\manual.txt"), std::string::npos) << refused.out;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, RoundTripTest,
                         ::testing::Values(RoundTrip{0, false}, RoundTrip{1, false}, RoundTrip{2, false},
                                           RoundTrip{3, false}, RoundTrip{0, true}, RoundTrip{1, true},
                                           RoundTrip{2, true}, RoundTrip{3, true}),
                         [](const auto& info) {
                           return "Method" + std::to_string(info.param.method) +
                                  (info.param.password ? "Garbled" : "Plain");
                         });

// The real program is inside the file: it runs by itself.
TEST_F(PackTest, SelfExtractingFileRunsByItself) {
  if (!rig::program_is_padded()) GTEST_SKIP() << "this build's vakpack carries no program";
  std::map<std::string, Node> original = snapshot(tree);
  ASSERT_EQ(vakpack(dir.path(), {"-o", "setup", "tree"}).status, 0);
  rig::RunRequest request;
  request.sfx = dir.file("setup");
  request.direct = true;
  request.args = {"-x", "-y"};
  request.cwd = dir.path() + "/out";
  fs::create_directories(request.cwd);
  rig::RunResult result = rig::run_program(request);
  ASSERT_TRUE(result.exited && result.status == 0) << result.out;
  expect_same_tree(original, dir.path() + "/out/tree");
}

// Names are stored relative, in DOS form, a folder before what it holds, a
// folder's contents in byte order; the output file inside the tree is left
// out.
TEST_F(PackTest, EntriesInStableOrderWithDosNames) {
  fs::remove_all(tree);
  write_file(tree + "/b.txt", "b");
  write_file(tree + "/a/z", "z");
  write_file(tree + "/a/B", "B");
  fs::create_directories(tree + "/a/empty");
  write_file(tree + "/C", "C");
  write_file(tree + "/out.sfx", "an earlier output, replaced");
  Tool packed = vakpack(dir.path(), {"-o", "tree/out.sfx", "-m", "0", "tree", "tree/../tree/C"});
  EXPECT_NE(packed.status, 0) << "a '..' component must be refused";
  packed = vakpack(dir.path(), {"-o", "tree/out.sfx", "-m", "0", "./tree//"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "vakpack: leaving out './tree/out.sfx': it is the output file\n");
  rig::RunResult listed = run_sfx(dir.path(), dir.file("tree/out.sfx"), {"-v"});
  std::vector<std::string> names;
  std::string line;
  for (char c : listed.out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    // The verbose listing gives each whole stored name a line of its own.
    if (line.rfind("tree", 0) == 0) names.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    line.clear();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"tree", "tree\\C", "tree\\a", "tree\\a\\B", "tree\\a\\empty",
                                             "tree\\a\\z", "tree\\b.txt"}))
      << listed.out;
}

// The extended headers of each header of a plain archive, by stored name
// (the main header's under its own name): each one's bytes and stored CRC.
struct StoredExtended {
  std::string bytes;
  uint32_t crc = 0;
};

std::map<std::string, std::vector<StoredExtended>> extended_headers(const std::string& archive) {
  auto word = [&](size_t at) { return unsigned(uint8_t(archive.at(at))) | unsigned(uint8_t(archive.at(at + 1))) << 8; };
  auto dword = [&](size_t at) { return uint32_t(word(at)) | uint32_t(word(at + 2)) << 16; };
  std::map<std::string, std::vector<StoredExtended>> found;
  size_t at = 0;
  bool main_header = true;
  while (word(at) == HEADER_ID && word(at + 2) != 0) {
    const size_t basic = at + 4, basic_size = word(at + 2);
    const size_t name_start = basic + uint8_t(archive.at(basic));
    const std::string name = archive.substr(name_start, archive.find('\0', name_start) - name_start);
    const uint32_t compressed_size = dword(basic + 12);
    std::vector<StoredExtended>& list = found[name];
    at = basic + basic_size + 4;
    for (size_t size; (size = word(at)) != 0; at += 2 + size + 4)
      list.push_back({archive.substr(at + 2, size), dword(at + 2 + size)});
    at += 2 + (main_header ? 0 : compressed_size);
    main_header = false;
  }
  EXPECT_EQ(archive.substr(at), std::string("\x60\xEA\0\0", 4)) << "the walk lost its way at " << at;
  return found;
}

// Each file's entry carries its read, write and execute bits in one extended
// header: the tag 'U' 'M', the mode (little-endian) and the CRC-32 of those
// four bytes.  Set-id and sticky bits are never stored; folders and the main
// header carry none.  (The CRCs were computed apart from this code.)
TEST_F(PackTest, PermissionBitsAreStoredInAnExtendedHeader) {
  fs::remove_all(tree);
  struct Case {
    std::string name;
    mode_t on_disk;
    std::string stored;  // tag and mode
    uint32_t crc;
  };
  const std::vector<Case> cases = {
      {"bin/run.sh", 0755, std::string("UM\xED\x01", 4), 0x39028328},
      {"bin/private", 0750, std::string("UM\xE8\x01", 4), 0x4475776D},
      {"plain.txt", 0644, std::string("UM\xA4\x01", 4), 0x18B97764},
      {"fixed.txt", 0444, std::string("UM\x24\x01", 4), 0x233AEF2F},
      {"own.key", 0600, std::string("UM\x80\x01", 4), 0xE95196C2},
      {"bin/read-only-tool", 0555, std::string("UM\x6D\x01", 4), 0x02811B63},
      {"bin/set-user-id", 04755, std::string("UM\xED\x01", 4), 0x39028328},
      {"bin/set-group-id", 02750, std::string("UM\xE8\x01", 4), 0x4475776D},
      {"every-bit", 07777, std::string("UM\xFF\x01", 4), 0x41F6F3FB},
  };
  for (const Case& c : cases) {
    write_file(tree + "/" + c.name, "content of " + c.name);
    ASSERT_EQ(chmod((tree + "/" + c.name).c_str(), c.on_disk), 0) << c.name;
    struct stat st;
    ASSERT_EQ(stat((tree + "/" + c.name).c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 07777, c.on_disk) << c.name << ": the file system did not take the bits";
  }
  for (const char* method : {"0", "1"}) {
    Tool packed = vakpack(dir.path(), {"-a", "-o", "plain.vak", "-m", method, "-C", "tree", "."});
    ASSERT_EQ(packed.status, 0) << packed.err;
    std::map<std::string, std::vector<StoredExtended>> found = extended_headers(read_file(dir.file("plain.vak")));
    ASSERT_EQ(found.size(), cases.size() + 2) << "the main header, the folder bin and the files";
    EXPECT_TRUE(found.at("plain.vak").empty()) << "the main header";
    EXPECT_TRUE(found.at("bin").empty()) << "a folder";
    for (const Case& c : cases) {
      std::string stored_name = c.name;
      std::replace(stored_name.begin(), stored_name.end(), '/', '\\');
      const std::vector<StoredExtended>& list = found.at(stored_name);
      ASSERT_EQ(list.size(), 1u) << c.name;
      EXPECT_EQ(list[0].bytes.size(), EXTENDED_UNIX_MODE_SIZE);
      EXPECT_TRUE(list[0].bytes == c.stored) << c.name;
      EXPECT_EQ(list[0].crc, c.crc) << c.name;
    }
  }
}

// What a user packs on Linux comes back runnable: the permission bits under
// the extractor's umask, never a set-id bit, and a read-only file stays so.
TEST_F(PackTest, PermissionBitsComeBackUnderTheUmask) {
  fs::remove_all(tree);
  const std::vector<std::pair<std::string, mode_t>> files = {
      {"bin/run.sh", 0755}, {"bin/private", 0750}, {"plain.txt", 0644}, {"fixed.txt", 0444}, {"bin/setuid", 04755}};
  for (const auto& [name, mode] : files) {
    write_file(tree + "/" + name, "#!/bin/sh\n");
    ASSERT_EQ(chmod((tree + "/" + name).c_str(), mode), 0);
  }
  Tool packed = vakpack(dir.path(), {"-o", "setup.sfx", "-C", "tree", "."});
  ASSERT_EQ(packed.status, 0) << packed.err;
  mode_t saved = umask(022);
  std::string out = extract(dir.file("setup.sfx"));
  umask(saved);
  const std::map<std::string, mode_t> expected = {
      {"bin/run.sh", 0755}, {"bin/private", 0750}, {"plain.txt", 0644}, {"fixed.txt", 0444}, {"bin/setuid", 0755}};
  for (const auto& [name, mode] : expected) {
    struct stat st;
    ASSERT_EQ(stat((out + "/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
  }
}

// Text entries: CR LF is stored as LF and comes back; a lone CR stays; a
// lone LF comes back as CR LF; a file with a NUL byte is kept as binary.
TEST_F(PackTest, TextEntriesConvertLineEnds) {
  fs::remove_all(tree);
  struct Case {
    std::string name, content, extracted;
  };
  const std::vector<Case> cases = {
      {"crlf.txt", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"lone_cr.txt", "a\rb\r\n\r", "a\rb\r\n\r"},
      {"lone_lf.txt", "a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
      {"high.txt", "caf\xc3\xa9\r\n\xff\r\n", "caf\xc3\xa9\r\n\xff\r\n"},
      {"nul.txt", std::string("a\nb\0c\n", 6), std::string("a\nb\0c\n", 6)},
      {"binary.dat", "a\nb\n", "a\nb\n"},
  };
  for (const Case& c : cases) write_file(tree + "/" + c.name, c.content);
  Tool packed = vakpack(dir.path(), {"-o", "text.sfx", "-d", "*.txt", "-C", "tree", "."});
  ASSERT_EQ(packed.status, 0);
  EXPECT_EQ(packed.err,
            "vakpack: warning: 'tree/nul.txt' holds a NUL byte, so it is not text: stored byte for byte\n");
  std::string out = extract(dir.file("text.sfx"));
  for (const Case& c : cases) EXPECT_EQ(read_file(out + "/" + c.name), c.extracted) << c.name;
}

// The password is never an option's text; the three ways to give it make the
// same archive.
TEST_F(PackTest, PasswordSourcesAgree) {
  const std::vector<std::string> fixed_time = {"SOURCE_DATE_EPOCH=1000000000", "PW=Geheim 1"};
  write_file(dir.file("pw"), "Geheim 1\r\nsecond line ignored\n");
  std::string from_stdin = "Geheim 1\n";
  fs::create_directories(dir.file("env"));
  Tool by_env = vakpack(dir.path(), {"-o", "env/a.sfx", "--password-env=PW", "tree"}, fixed_time);
  fs::create_directories(dir.file("file"));
  Tool by_file = vakpack(dir.path(), {"-o", "file/a.sfx", "--password-file=pw", "tree"}, fixed_time);
  fs::create_directories(dir.file("stdin"));
  Tool by_stdin = vakpack(dir.path(), {"-o", "stdin/a.sfx", "--password-file=-", "tree"}, fixed_time, &from_stdin);
  ASSERT_EQ(by_env.status, 0) << by_env.err;
  ASSERT_EQ(by_file.status, 0) << by_file.err;
  ASSERT_EQ(by_stdin.status, 0) << by_stdin.err;
  std::string garbled = read_file(dir.file("env/a.sfx"));
  EXPECT_TRUE(garbled == read_file(dir.file("file/a.sfx")));
  EXPECT_TRUE(garbled == read_file(dir.file("stdin/a.sfx")));
  // Garbled: the sample text is not readable in the file.
  EXPECT_EQ(garbled.find("Hello from the sample program."), std::string::npos);
  rig::RunResult tested = run_sfx(dir.path(), dir.file("env/a.sfx"), {"-t", "-gGeheim 1"});
  EXPECT_TRUE(tested.exited && tested.status == 0) << tested.out;
  rig::RunResult wrong = run_sfx(dir.path(), dir.file("env/a.sfx"), {"-t", "-ggeheim 1"});
  EXPECT_EQ(wrong.status, 1);

  Tool unset = vakpack(dir.path(), {"-o", "x.sfx", "--password-env=NOT_SET_HERE", "tree"});
  EXPECT_EQ(unset.status, 1);
  EXPECT_NE(unset.err.find("NOT_SET_HERE"), std::string::npos) << unset.err;
  Tool no_tty = vakpack(dir.path(), {"-o", "x.sfx", "--garble", "tree"});
  EXPECT_EQ(no_tty.status, 1);
  EXPECT_NE(no_tty.err.find("no terminal"), std::string::npos) << no_tty.err;
  EXPECT_FALSE(fs::exists(dir.file("x.sfx")));
}

// Everything in the folder of the output, by name.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Bad input: a clear message, status 1, and no output file or temporary file;
// an existing output file is left as it was.
TEST_F(PackTest, BadInputLeavesNoOutput) {
  // Names that cannot be stored unchanged.
  write_file(tree + "/back\\slash", "x");
  std::string deep = tree + "/deep";
  for (int i = 0; i < 3; i++) deep += "/" + std::string(200, 'd');
  write_file(deep + "/file", "x");
  write_file(tree + "/c:drive", "x");
  fs::create_symlink("nowhere", tree + "/dangling");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a fragment of standard error
  };
  std::vector<Case> cases = {
      {{"missing"}, "cannot read 'missing': No such file or directory"},
      {{"tree/back\\slash"}, "a name holding '\\' cannot be stored"},
      {{"-C", "tree", "."}, "'tree/back\\slash': a name holding '\\' cannot be stored"},
      {{"tree/deep"}, "bytes long; names hold at most 511"},
      {{"-C", "tree", "c:drive"}, "reads as a drive"},
      {{"tree/dangling"}, "cannot read 'tree/dangling': No such file or directory"},
      {{"tree/../tree/docs"}, "a path with \"..\" cannot be stored"},
      {{"tree/docs", "./tree/docs"}, "is given twice"},
      {{"-C", "missing", "."}, "cannot read the folder 'missing': No such file or directory"},
      {{"-C", "tree/README.txt", "x"}, "cannot read the folder 'tree/README.txt': it is not a folder"},
  };
  write_file(dir.file("out/setup.sfx"), "the previous output");
  std::vector<std::string> before = folder_names(dir.file("out"));
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", "out/setup.sfx"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Tool result = vakpack(dir.path(), args);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << "expected: " << c.message << "\ngot: " << result.err;
    EXPECT_EQ(result.err.rfind("vakpack: ", 0), 0u) << result.err;
    EXPECT_EQ(folder_names(dir.file("out")), before) << c.message;
    EXPECT_EQ(read_file(dir.file("out/setup.sfx")), "the previous output") << c.message;
  }
}

// An unreadable file inside a folder: refused before anything is packed.
// Root reads a file whatever its permission bits say, so there the kernel's
// write-only control file (reached through a symbolic link) stands in.
TEST_F(PackTest, UnreadableFileIsRefused) {
  if (geteuid() != 0) {
    write_file(tree + "/locked/secret", "x");
    chmod((tree + "/locked/secret").c_str(), 0);
  } else {
    int fd = open("/proc/sys/vm/compact_memory", O_RDONLY);
    if (fd >= 0) close(fd);
    if (fd >= 0 || errno != EACCES) GTEST_SKIP() << "running as root, and no file here that root cannot read";
    fs::create_directories(tree + "/locked");
    fs::create_symlink("/proc/sys/vm/compact_memory", tree + "/locked/secret");
  }
  Tool result = vakpack(dir.path(), {"-o", "setup.sfx", "tree"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vakpack: cannot read 'tree/locked/secret': Permission denied\n");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"tree"}));
}

TEST_F(PackTest, OutputInMissingFolderIsRefused) {
  Tool result = vakpack(dir.path(), {"-o", "no/such/folder/setup.sfx", "tree/docs"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vakpack: cannot create 'no/such/folder/setup.sfx': No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir.file("no")));
  Tool folder = vakpack(dir.path(), {"-o", "tree", "tree/docs"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "vakpack: cannot write 'tree': it is a folder\n");
}

// Usage mistakes: status 2 and a pointer to --help; --help itself succeeds.
TEST_F(PackTest, CommandLineConventions) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // in standard error (standard output for --help)
  };
  const std::vector<Case> cases = {
      {{"tree"}, 2, "no output file: give one with -o FILE"},
      {{"-o", "x.sfx"}, 2, "no input files or folders"},
      {{"-o", "x.sfx", "-m", "4", "tree"}, 2, "the method must be 0, 1, 2 or 3, not '4'"},
      {{"-o", "x.sfx", "--method=fast", "tree"}, 2, "the method must be"},
      {{"-o", "x.sfx", "--bogus", "tree"}, 2, "unknown option '--bogus'"},
      {{"-o", "x.sfx", "-Z", "tree"}, 2, "unknown option '-Z'"},
      {{"tree", "-o"}, 2, "option '-o' needs a value"},
      {{"-o", "x.sfx", "--from"}, 2, "option '--from' needs a value"},
      {{"-o", "x.sfx", "-g", "--password-env=A", "tree"}, 2, "give the password one way only"},
      {{"-o", "x.sfx", "--from=a.sfx", "tree"}, 2, "--from takes no INPUTs"},
      {{"-o", "x.sfx", "--from=a.sfx", "-c", "hi"}, 2, "--from copies the archive unchanged"},
      {{"-o", "x.sfx", "-t", "*.txt", "tree"}, 2, "unknown option '-t' (text entries are -d or --text"},
      {{"-o", "x.sfx", "-T", "*.txt", "tree"}, 2, "unknown option '-T' (text entries are -d or --text"},
      {{"-o", "x.sfx", "-j", "two", "tree"}, 2, "the number of jobs must be a whole number from 0 to 1024"},
      {{"-o", "x.sfx", "--jobs=-1", "tree"}, 2, "the number of jobs must be"},
      {{"-o", "x.sfx", "--best", "-m", "3", "tree"}, 2, "--best is method 1 at its hardest"},
  };
  for (const Case& c : cases) {
    Tool result = vakpack(dir.path(), c.args);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find("vakpack: " + c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Try 'vakpack --help'"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(fs::exists(dir.file("x.sfx")));

  Tool help = vakpack(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* text : {"Usage: vakpack", "NOT encryption", "--password-env", "-d, --text", "--from", "--archive",
                           "A lone CR", "NUL byte", "--exclude", "--best", "--jobs", "'-o -'", "per processor, at most 6",
                           "sticky bits"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

// The comment is shown when the file runs; a line break is added when the
// text lacks one, since the program prints nothing after it.
TEST_F(PackTest, CommentIsShown) {
  ASSERT_EQ(vakpack(dir.path(), {"-o", "c.sfx", "-c", "Welcome!", "tree/src"}).status, 0);
  rig::RunResult listed = run_sfx(dir.path(), dir.file("c.sfx"), {"-l"});
  EXPECT_NE(listed.out.find("\nWelcome!\nFilename"), std::string::npos) << listed.out;

  write_file(dir.file("long.txt"), std::string(2048, 'x'));
  Tool too_long = vakpack(dir.path(), {"-o", "c2.sfx", "--comment-file=long.txt", "tree/src"});
  EXPECT_EQ(too_long.status, 1);
  EXPECT_NE(too_long.err.find("the comment is 2049 bytes long; it may hold at most 2047"), std::string::npos)
      << too_long.err;
}

// --from: a plain archive, or the archive inside another self-extracting
// file, becomes a self-extracting file for this system.
TEST_F(PackTest, ConvertsArchives) {
  const std::vector<std::string> fixed_time = {"SOURCE_DATE_EPOCH=1000000000"};
  fs::create_directories(dir.file("plain"));
  fs::create_directories(dir.file("direct"));
  ASSERT_EQ(vakpack(dir.path(), {"-a", "-o", "plain/a.sfx", "tree"}, fixed_time).status, 0);
  ASSERT_EQ(vakpack(dir.path(), {"-o", "direct/a.sfx", "tree"}, fixed_time).status, 0);
  std::string plain = read_file(dir.file("plain/a.sfx"));
  std::string direct = read_file(dir.file("direct/a.sfx"));
  ASSERT_EQ(plain.substr(0, 2), "\x60\xEA");
  ASSERT_EQ(direct.size(), size_t(VAVEVA_PAD_SIZE) + plain.size());

  // A plain archive: the program goes in front, the archive unchanged.
  Tool converted = vakpack(dir.path(), {"-o", "from_plain.sfx", "--from=plain/a.sfx"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_TRUE(read_file(dir.file("from_plain.sfx")) == direct);

  // Another self-extracting file: a foreign program of 20000 bytes with
  // decoys in the search window (a signature with a size over 2600, one with
  // a wrong CRC, 0x60 0x60 0xEA), the archive at 20000, junk behind its end.
  std::string foreign(20000, '\x90');
  foreign.replace(14500, 4, std::string("\x60\xEA\xB8\x0B", 4));  // size 3000
  ByteVector decoy = header_bytes(main_header_fields("DECOY"));
  decoy[10] ^= 1;
  foreign.replace(15000, decoy.size(), std::string(decoy.begin(), decoy.end()));
  foreign.replace(19997, 3, std::string("\x60\x60\x60", 3));
  std::string other = foreign + plain + "trailing junk that is not part of the archive";
  write_file(dir.file("other.exe"), other);
  converted = vakpack(dir.path(), {"-o", "from_other.sfx", "--from", "other.exe"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_TRUE(read_file(dir.file("from_other.sfx")) == direct);
  std::map<std::string, Node> original = snapshot(tree);
  expect_same_tree(original, extract(dir.file("from_other.sfx")) + "/tree");

  // And back out: --archive --from gives the plain archive again.
  converted = vakpack(dir.path(), {"-a", "-o", "back.vak", "--from=from_other.sfx"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_TRUE(read_file(dir.file("back.vak")) == plain);

  // No archive, or a damaged one: refused, nothing written.
  write_file(dir.file("none.exe"), std::string(30000, '\0'));
  Tool none = vakpack(dir.path(), {"-o", "none.sfx", "--from=none.exe"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no archive found"), std::string::npos) << none.err;
  write_file(dir.file("cut.exe"), other.substr(0, 20000 + plain.size() / 2));
  Tool cut = vakpack(dir.path(), {"-o", "cut.sfx", "--from=cut.exe"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("damaged archive"), std::string::npos) << cut.err;
  EXPECT_FALSE(fs::exists(dir.file("none.sfx")));
  EXPECT_FALSE(fs::exists(dir.file("cut.sfx")));
}

// Lines of words, numbers and `line_end`: compressible, with matches near
// and far.
std::string words_text(size_t size, uint32_t seed, const std::string& line_end) {
  static const char* words[] = {"archive", "piece", "thread", "window", "block", "the", "of", "and",
                                "entry", "header", "stream", "match", "folder", "file", "name"};
  uint32_t state = seed;
  auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
  std::string text;
  while (text.size() < size) {
    text += words[next() % (sizeof words / sizeof *words)];
    if (next() % 13 == 0) text += std::to_string(next() % 10000);
    text += next() % 9 == 0 ? line_end : " ";
  }
  text.resize(size);
  return text;
}

std::string noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint64_t state = seed;
  for (char& byte : bytes) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    byte = char(state >> 56);
  }
  return bytes;
}

// vakpack -v: method and stored size of each entry, by stored name.
std::map<std::string, std::pair<int, uint64_t>> packed_entries(const std::string& listing) {
  std::map<std::string, std::pair<int, uint64_t>> entries;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string type, name;
    int method;
    uint64_t original, stored;
    if (fields >> type >> method >> original >> stored >> name && (type == "binary" || type == "text"))
      entries[name] = {method, stored};
  }
  return entries;
}

// Files larger than a piece (1 MiB) stream through in pieces and come back
// exactly: text with CR LF (one split between two reads of the file, a lone
// CR at the end of another), compressible binary, and random bytes that are
// stored instead.  The archive is the same byte for byte for 1, 2 and 5 jobs.
TEST_F(PackTest, LargeFilesComeBackTheSameForEveryJobCount) {
  const size_t mib = 1 << 20;
  // The sanitizer build is many times slower: fewer pieces, fewer methods.
  const bool sanitized = VAVEVA_SANITIZED;
  fs::remove_all(tree);
  std::string text = words_text(sanitized ? mib + 70000 : 5 * mib / 2, 1, "\r\n");
  text.replace(65533, 5, "ab\r\ncd");  // CR as the last byte of the first 64 KiB read
  text.replace(131070, 3, "y\rx");        // a lone CR there
  write_file(tree + "/big.txt", text);
  std::string binary;
  while (binary.size() < (sanitized ? mib + 5000 : 9 * mib / 4)) binary += noise(3000, 2) + words_text(5000, 3, "\n");
  write_file(tree + "/big.bin", binary);
  write_file(tree + "/noise.dat", noise(mib + 4321, 4));
  write_file(tree + "/small.txt", "a small file\r\n");
  std::map<std::string, Node> original = snapshot(tree);

  std::vector<std::vector<std::string>> methods = {{"-m", "3"}, {"-m", "1"}};
  if (!sanitized) methods.insert(methods.end(), {{"-m", "2"}, {"--best"}});
  for (const std::vector<std::string>& method : methods) {
    SCOPED_TRACE(method.back());
    std::string first;
    for (const char* jobs : {"1", "2", "5"}) {
      std::string folder = dir.file(std::string("jobs") + jobs);
      fs::create_directories(folder);
      std::vector<std::string> args = {"-v", "-o", folder + "/setup.sfx", "-d", "*.txt", "-j", jobs, "-C", "tree", "."};
      args.insert(args.end(), method.begin(), method.end());
      Tool packed = vakpack(dir.path(), args, {"SOURCE_DATE_EPOCH=1000000000"});
      ASSERT_EQ(packed.status, 0) << packed.err;
      std::string archive = read_file(folder + "/setup.sfx");
      if (first.empty()) {
        first = archive;
        auto entries = packed_entries(packed.out);
        EXPECT_EQ(entries["noise.dat"], std::make_pair(0, uint64_t(mib + 4321))) << packed.out;
        EXPECT_NE(entries["big.bin"].first, 0) << packed.out;
        EXPECT_LT(entries["big.txt"].second, text.size() / 3) << packed.out;
        expect_same_tree(original, extract(folder + "/setup.sfx"));
      } else {
        EXPECT_TRUE(archive == first) << jobs << " jobs made another archive";
      }
      fs::remove_all(folder);
    }
  }
}

// A file that changes while it is read ends the run: the archive would hold
// bytes the file never held, or a size and CRC of other bytes.  Files of the
// kernel's make both happen every time: one of /sys holds fewer bytes than
// its size says, one of /proc more.
TEST_F(PackTest, FileThatChangesWhileReadLeavesNothing) {
  struct Case {
    std::string target;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/sys/devices/system/cpu/online", "it held 4096 bytes when opened, and ended after"},
      {"/proc/self/status", "it held 0 bytes when opened, and grew"},
  };
  for (const Case& c : cases) {
    struct stat st;
    if (stat(c.target.c_str(), &st) != 0 || (c.target[1] == 's' && st.st_size != 4096)) {
      ADD_FAILURE() << c.target << " is not here as expected; the case cannot run";
      continue;
    }
    fs::create_directories(dir.file("out"));
    fs::create_symlink(c.target, tree + "/docs/changing");
    for (const char* method : {"0", "1"}) {
      Tool result = vakpack(dir.path(), {"-o", "out/setup.sfx", "-m", method, "tree"});
      EXPECT_EQ(result.status, 1) << c.target;
      EXPECT_NE(result.err.find("vakpack: 'tree/docs/changing' changed while it was read (" + c.message),
                std::string::npos)
          << result.err;
      EXPECT_TRUE(fs::is_empty(dir.file("out"))) << c.target;
    }
    fs::remove(tree + "/docs/changing");
  }
}

// FIFOs, sockets and devices are left out with a warning that names them;
// the rest is packed and the run succeeds.
TEST_F(PackTest, SpecialFilesAreLeftOutWithAWarning) {
  std::map<std::string, Node> original = snapshot(tree);
  ASSERT_EQ(mkfifo((tree + "/docs/fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", tree + "/device");
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string socket_path = tree + "/socket";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listening);

  Tool packed = vakpack(dir.path(), {"-o", "setup.sfx", "-C", "tree", "."});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err,
            "vakpack: warning: leaving out 'tree/device': it is a character device\n"
            "vakpack: warning: leaving out 'tree/docs/fifo': it is a FIFO (named pipe)\n"
            "vakpack: warning: leaving out 'tree/socket': it is a socket\n");
  expect_same_tree(original, extract(dir.file("setup.sfx")));
}

// --exclude: a pattern with '/' matches the path below -C, any other the
// name alone; a folder goes with everything in it.
TEST_F(PackTest, ExcludeLeavesOutWhatMatches) {
  struct Case {
    std::vector<std::string> patterns;
    std::vector<std::string> gone;  // paths no longer in the archive
  };
  const std::vector<Case> cases = {
      {{"*.txt"}, {"README.txt", "data/README.txt", "docs/dos.txt", "docs/manual.txt", "docs/notes/todo.txt",
                   "docs/café menu.txt", "empty.txt"}},
      {{"docs"}, {"docs", "docs/dos.txt", "docs/setup.bat", "docs/notes", "docs/notes/todo.txt", "docs/manual.txt",
                  "docs/café menu.txt"}},
      {{"data/*.bin", "src/hello.c"}, {"data/noise.bin", "data/pattern.bin", "src/hello.c"}},
      {{"*/README.txt"}, {"data/README.txt"}},
  };
  std::map<std::string, Node> all = snapshot(tree);
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", "setup.sfx", "-C", "tree", "."};
    for (const std::string& pattern : c.patterns) args.push_back("--exclude=" + pattern);
    Tool packed = vakpack(dir.path(), args);
    ASSERT_EQ(packed.status, 0) << packed.err;
    std::map<std::string, Node> expected = all;
    for (const std::string& path : c.gone) EXPECT_EQ(expected.erase(path), 1u) << path;
    expect_same_tree(expected, extract(dir.file("setup.sfx")));
  }
}

// An absolute input is stored relative, without its leading '/', with one
// notice for the run.
TEST_F(PackTest, AbsoluteInputsAreStoredRelative) {
  std::map<std::string, Node> original = snapshot(tree);
  Tool packed = vakpack(dir.path(), {"-o", "setup.sfx", "-C", "/nowhere/at/all/is/not/used", tree + "/docs",
                                     tree + "/src/", tree + "//data"});
  EXPECT_EQ(packed.status, 1) << "-C names a folder that is not there";
  packed = vakpack(dir.path(), {"-o", "setup.sfx", tree + "/docs", tree + "/src/", tree + "//data", "tree/empty.txt"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "vakpack: storing absolute names without their leading '/'\n");
  std::map<std::string, Node> expected;
  for (const auto& [path, node] : original)
    if (path.rfind("README.txt", 0) != 0 && path != "empty.txt" && path != "empty folder") expected[path] = node;
  std::string out = extract(dir.file("setup.sfx"));
  expect_same_tree(expected, out + tree);
  EXPECT_EQ(read_file(out + "/tree/empty.txt"), "");
}

// -o - writes the archive to standard output (and -v to standard error);
// it is the same archive as -o FILE makes, but for the name in the main
// header.
TEST_F(PackTest, StandardOutputTakesTheArchive) {
  const std::vector<std::string> fixed_time = {"SOURCE_DATE_EPOCH=1000000000"};
  Tool piped = vakpack(dir.path(), {"-v", "-o", "-", "tree"}, fixed_time);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.err.find("tree\\docs\\manual.txt"), std::string::npos) << piped.err;
  write_file(dir.file("piped.sfx"), piped.out);
  chmod(dir.file("piped.sfx").c_str(), 0755);
  ASSERT_EQ(vakpack(dir.path(), {"-o", "file.sfx", "tree"}, fixed_time).status, 0);
  std::string file = read_file(dir.file("file.sfx"));
  ASSERT_EQ(piped.out.size(), file.size() - std::string("file.sfx").size() + 1);
  std::map<std::string, Node> original = snapshot(tree);
  expect_same_tree(original, extract(dir.file("piped.sfx")) + "/tree");
}

// SOURCE_DATE_EPOCH must be a count of seconds; anything else would be
// ignored into an archive that differs from run to run.
TEST_F(PackTest, InvalidSourceDateEpochIsRefused) {
  for (const char* value : {"yesterday", "12x", "-5", "1e9", " 1000", "99999999999999999999999"}) {
    Tool result = vakpack(dir.path(), {"-o", "setup.sfx", "tree"}, {std::string("SOURCE_DATE_EPOCH=") + value});
    EXPECT_EQ(result.status, 2) << value;
    EXPECT_NE(result.err.find(std::string("vakpack: SOURCE_DATE_EPOCH is '") + value + "', not a number of seconds"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir.file("setup.sfx")));
  }
  EXPECT_EQ(vakpack(dir.path(), {"-o", "setup.sfx", "tree"}, {"SOURCE_DATE_EPOCH=0"}).status, 0);
}

}  // namespace

#endif  // VAKPACK_PROGRAM
