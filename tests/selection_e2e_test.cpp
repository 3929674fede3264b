// End to end: which entries a file specification selects, seen through the
// verbose listing (it shows every selected entry's whole stored path).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/expected_text.h"
#include "support/sfx_rig.h"

namespace {

// Stored names: bare names with and without extensions, two dots, a leading
// dot, directory parts (one in lower case), and an empty bare name.
const char* const kStoredNames[] = {
    "A.TXT", "AB.TXT",        "ABC.TXT",     "FOO",         "FOO.TXT", "FOO.BAR",   "A.B.C", "README",
    ".X",    "DIR\\A.TXT",    "DIR\\SUB\\A.TXT", "OTHER\\A.TXT", "dir\\LOW.TXT", "lower.txt", "EMPTY\\",
};

using Names = std::set<std::string>;

Names all_names() { return Names(std::begin(kStoredNames), std::end(kStoredNames)); }

struct SelectionCase {
  std::vector<std::string> args;  // behind -v
  Names selected;
};

class Selection : public rig::SfxTest {
 protected:
  void SetUp() override {
    ArchiveWriter writer;
    writer.add_main_header(main_header_fields("SELECT.VAK", "", rig::kEntryTime));
    for (const char* name : kStoredNames) {
      ArchiveEntry e = rig::dated_entry(name, std::string(name) + "\n");
      if (std::string(name).back() == '\\') {
        e = rig::dated_entry(name, "");
        e.header.file_type = TYPE_DIRECTORY;
      }
      writer.add_entry(e);
    }
    writer.add_end_of_archive();
    write_sfx(writer.bytes());
  }

  // The stored names a verbose listing shows: each is the line before a
  // line that starts with the archiver version and host.
  static Names listed(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    Names names;
    for (size_t i = 0; i + 1 < lines.size(); i++) {
      if (lines[i + 1].rfind(" 6  MS-DOS ", 0) != 0) continue;
      std::string name = lines[i];
      name.erase(name.find_last_not_of(' ') + 1);
      names.insert(name);
    }
    return names;
  }

  void check(const std::vector<SelectionCase>& cases) {
    for (const SelectionCase& c : cases) {
      std::vector<std::string> args = {"-v"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      std::string shown;
      for (const std::string& a : args) shown += a + " ";
      SCOPED_TRACE(shown);
      rig::RunResult result = run(args);
      EXPECT_TRUE(result.exited && result.status == 0 && result.err.empty()) << result.out << result.err;
      EXPECT_EQ(listed(result.out), c.selected);
      // Nothing selected: the count line, and no title.
      if (c.selected.empty()) {
        EXPECT_NE(result.out.find("\n     0 file(s)\n"), std::string::npos);
      }
    }
  }
};

TEST_F(Selection, Wildcards) {
  check({
      {{}, all_names()},  // the default "*.*"
      {{"*.*"}, all_names()},
      {{"*"}, {"FOO", "README", "EMPTY\\"}},
      {{"*."}, {"FOO", "README", "EMPTY\\"}},
      {{"*.TXT"},
       {"A.TXT", "AB.TXT", "ABC.TXT", "FOO.TXT", "DIR\\A.TXT", "DIR\\SUB\\A.TXT", "OTHER\\A.TXT", "dir\\LOW.TXT",
        "lower.txt"}},
      {{"FOO.*"}, {"FOO", "FOO.TXT", "FOO.BAR"}},
      {{"A?.TXT"}, {"A.TXT", "AB.TXT", "DIR\\A.TXT", "DIR\\SUB\\A.TXT", "OTHER\\A.TXT"}},
      {{"FOO?"}, {"FOO"}},
      {{"F*X.TXT"}, {"FOO.TXT"}},
      // The '*' stops at the first '.': a name with two dots is missed.
      {{"A*.*"}, {"A.TXT", "AB.TXT", "ABC.TXT", "DIR\\A.TXT", "DIR\\SUB\\A.TXT", "OTHER\\A.TXT"}},
      {{"a*.*"}, {"A.TXT", "AB.TXT", "ABC.TXT", "DIR\\A.TXT", "DIR\\SUB\\A.TXT", "OTHER\\A.TXT"}},
      // Bare names are matched without regard to case.
      {{"LOWER.TXT"}, {"lower.txt"}},
      {{"LOW.TXT"}, {"dir\\LOW.TXT"}},
      {{"A.TXT"}, {"A.TXT", "DIR\\A.TXT", "DIR\\SUB\\A.TXT", "OTHER\\A.TXT"}},
      {{".X"}, {".X"}},
      // Two specifications select the union, in either order.
      {{"FOO", "ABC.TXT"}, {"FOO", "ABC.TXT"}},
      {{"FOO.*", "FOO"}, {"FOO", "FOO.TXT", "FOO.BAR"}},
      {{"FOO", "FOO.*"}, {"FOO", "FOO.TXT", "FOO.BAR"}},
      {{"a.txt", "A.TXT"}, {"A.TXT", "DIR\\A.TXT", "DIR\\SUB\\A.TXT", "OTHER\\A.TXT"}},
      {{"NOTHING.HERE"}, {}},
  });
}

TEST_F(Selection, DirectoryParts) {
  const Names dir_a = {"DIR\\A.TXT"};
  check({
      {{"DIR\\*.TXT"}, dir_a},
      // A leading drive, one .\ or ..\ and one backslash are dropped.
      {{"C:\\DIR\\*.TXT"}, dir_a},
      {{".\\DIR\\*.TXT"}, dir_a},
      {{"\\DIR\\*.TXT"}, dir_a},
      {{"C:DIR\\*.TXT"}, dir_a},
      {{"..\\DIR\\*.TXT"}, dir_a},
      {{"..\\..\\DIR\\*.TXT"}, {}},  // only one level
      // Arguments take '/' as '\'; specifications are upper-cased.
      {{"dir/*.txt"}, dir_a},
      {{"Dir\\*.Txt"}, dir_a},
      {{"DIR\\SUB\\*.*"}, {"DIR\\SUB\\A.TXT"}},
      {{"OTHER\\A?.TXT"}, {"OTHER\\A.TXT"}},
      // The directory part is compared byte for byte: a stored "dir\" is
      // never matched by an upper-case specification.
      {{"DIR\\LOW.TXT"}, {}},
      // strip_path_prefix on names without a directory.
      {{"C:FOO"}, {"FOO"}},
      {{"\\FOO"}, {"FOO"}},
      {{".\\FOO"}, {"FOO"}},
      {{"..\\FOO"}, {"FOO"}},
      {{"..\\..\\FOO"}, {}},
      {{".\\.X"}, {".X"}},
      {{"..X"}, {}},  // stays as it is
      // Ending in '\' after another file argument: an empty name pattern,
      // which selects only an empty bare name.
      {{"NONE.X", "EMPTY\\"}, {"EMPTY\\"}},
      {{"NONE.X", ".\\"}, {"EMPTY\\"}},
      // The first argument ending in '\' is the target directory: A\ is the
      // target, EMPTY\ the file argument.
      {{"A\\", "EMPTY\\"}, {"EMPTY\\"}},
  });
}

TEST_F(Selection, MatchWithPathname) {
  check({
      {{"-p"},
       {"A.TXT", "AB.TXT", "ABC.TXT", "FOO", "FOO.TXT", "FOO.BAR", "A.B.C", "README", ".X", "lower.txt"}},
      {{"-p", "*.TXT"}, {"A.TXT", "AB.TXT", "ABC.TXT", "FOO.TXT", "lower.txt"}},
      {{"-p", "A.TXT"}, {"A.TXT"}},
      {{"-p", "DIR\\*.TXT"}, {"DIR\\A.TXT"}},
      {{"-p", "C:\\DIR\\SUB\\A.TXT"}, {"DIR\\SUB\\A.TXT"}},
      {{"-p", "NONE.X", "EMPTY\\"}, {"EMPTY\\"}},
  });
}

}  // namespace
