/*
 * Turns command-line arguments into the ordered list of entries. Each argument is split into
 * components that build three paths: its stored DOS name, the '/' path used for patterns, and the
 * path to read. add_path then stats it, applies the exclusions and records it; for a folder it
 * walks the sorted children through add_path again. One Walker holds the shared state: the stored
 * names seen so far, the folders on the current path, and whether the absolute-name notice was
 * printed.
 */
#include "vakpack/inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "archive/archive_format.h"
#include "vakpack/failure.h"

namespace {

class Walker {
 public:
  // The settings are held by reference, so they must outlive the Walker, as they do in
  // collect_inputs.
  explicit Walker(const WalkSettings& settings) : settings_(settings) {}

  void add_argument(const std::string& argument);
  // Leaves entries_ moved-from, so it is called once, after every argument.
  std::vector<InputEntry> take() { return std::move(entries_); }

 private:
  void add_path(const std::string& native, const std::string& shown, const std::string& stored,
                const std::string& relative, bool from_argument);
  void walk_directory(const std::string& native, const std::string& shown, const std::string& stored,
                      const std::string& relative);
  void check_name(const std::string& stored, const std::string& shown);
  static bool matches(const std::vector<std::string>& patterns, const std::string& relative);
  static bool listed(const struct stat& st, const std::vector<std::pair<dev_t, ino_t>>& files);

  const WalkSettings& settings_;
  std::vector<InputEntry> entries_;
  // Every stored name accepted so far, across all arguments; a failed insert is how a duplicate is
  // found.
  std::set<std::string> stored_names_;
  // Makes the absolute-name notice appear once per run, not once per absolute argument.
  bool absolute_noted_ = false;
  // Folders on the way down, to stop a symbolic link loop.
  std::vector<std::pair<dev_t, ino_t>> ancestors_;
};

// An empty folder part means the top level: joining "" and a gives a, joining d and a with '\'
// gives d\a.
std::string join(const std::string& folder, const std::string& name, char separator) {
  return folder.empty() ? name : folder + separator + name;
}

void Walker::check_name(const std::string& stored, const std::string& shown) {
  // The longest accepted name is NAME_CAPACITY - 1 bytes; one byte of the capacity is never used
  // by the name.
  if (stored.size() > NAME_CAPACITY - 1)
    throw Failure(quoted(shown) + ": its name in the archive would be " + std::to_string(stored.size()) +
                  " bytes long; names hold at most " + std::to_string(NAME_CAPACITY - 1));
  // Tested on the stored name, so a:b fails whether it is an argument or found in a folder, while
  // ab:c passes.
  if (stored.size() >= 2 && stored[1] == ':')
    throw Failure(quoted(shown) + ": a name whose second character is ':' reads as a drive, "
                  "and the program refuses to extract it; rename it or store it from its parent folder");
  // Full stored names are compared, so the arguments a/b and a//b collide: both are stored as a\b.
  if (!stored_names_.insert(stored).second)
    throw Failure(quoted(shown) + ": the name " + stored + " is given twice");
}

bool Walker::matches(const std::vector<std::string>& patterns, const std::string& relative) {
  size_t slash = relative.find_last_of('/');
  std::string bare = slash == std::string::npos ? relative : relative.substr(slash + 1);
  for (const std::string& pattern : patterns) {
    bool whole_path = pattern.find('/') != std::string::npos;
    if (fnmatch(pattern.c_str(), whole_path ? relative.c_str() : bare.c_str(), 0) == 0) return true;
  }
  return false;
}

// Files are told apart by device and inode, not path, so a hard link or symbolic link to the
// output is found as well.
bool Walker::listed(const struct stat& st, const std::vector<std::pair<dev_t, ino_t>>& files) {
  for (const auto& [device, inode] : files)
    if (st.st_dev == device && st.st_ino == inode) return true;
  return false;
}

// A special file (what stat() says the path is): left out with a warning.
const char* special_kind(mode_t mode) {
  // The mode comes from stat(), which follows links, so a link to a FIFO is reported as a FIFO.
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "neither a file nor a folder";
}

void Walker::add_argument(const std::string& argument) {
  if (argument.empty()) throw Failure("an input name is empty");
  // The empty first component of an absolute argument is skipped below, which is how the leading
  // '/' is dropped.
  const bool absolute = argument[0] == '/';
  if (absolute && !absolute_noted_) {
    fprintf(stderr, "vakpack: storing absolute names without their leading '/'\n");
    absolute_noted_ = true;
  }
  // The stored name: the components of the argument, without "." and empty
  // ones.
  std::string stored, relative;
  size_t start = 0;
  // The <= lets the loop see the empty part after a trailing '/'. For ./a//b/ the components are
  // ".", "a", "", "b" and "": stored a\b, relative a/b.
  while (start <= argument.size()) {
    size_t end = argument.find('/', start);
    if (end == std::string::npos) end = argument.size();
    std::string component = argument.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..")
      throw Failure(quoted(argument) + ": a path with \"..\" cannot be stored (the program refuses to extract "
                    "it); give it relative to a folder named with --directory");
    // Refused before any joining, so a '\' in an argument never becomes a separator in the stored
    // name.
    if (component.find('\\') != std::string::npos)
      throw Failure(quoted(argument) + ": a name holding '\\' cannot be stored: inside an archive '\\' "
                    "separates folders");
    stored = join(stored, component, '\\');
    relative = join(relative, component, '/');
  }
  // Read and shown from where the user stands: an absolute input as it is,
  // any other below --directory.
  std::string native = argument, shown = argument;
  // An absolute argument ignores --directory. native keeps the argument as typed, while shown is
  // rebuilt from relative, so messages lose "./" and doubled slashes.
  if (!absolute && !settings_.base_directory.empty()) {
    std::string base = settings_.base_directory;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    native = base + "/" + argument;
    // For the argument "." relative is empty, so the folder is shown as the base itself.
    shown = relative.empty() ? base : base == "/" ? "/" + relative : base + "/" + relative;
  }
  add_path(native, shown, stored, relative, true);
}

void Walker::add_path(const std::string& native, const std::string& shown, const std::string& stored,
                      const std::string& relative, bool from_argument) {
  // Exclusion comes before stat, so an excluded path need not exist or be readable. The top-level
  // "." has no relative path, and no pattern can exclude it.
  if (!relative.empty() && matches(settings_.exclude_patterns, relative)) return;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) fail_with_errno("cannot read " + quoted(shown), errno);
  // The temporary output met during a walk is dropped without a word. The output itself, or either
  // file named as an argument, goes on to the next test and its message.
  if (listed(st, settings_.silently_excluded) && !from_argument) return;
  if (listed(st, settings_.excluded) || listed(st, settings_.silently_excluded)) {
    if (from_argument) throw Failure(quoted(shown) + " is the output file itself");
    fprintf(stderr, "vakpack: leaving out %s: it is the output file\n", quoted(shown).c_str());
    return;
  }

  InputEntry entry;
  entry.native_path = native;
  entry.shown_path = shown;
  entry.stored_name = stored;
  // Only the owner-write bit decides read-only; the group and other bits do not count.
  entry.read_only = (st.st_mode & S_IWUSR) == 0;
  entry.mode = uint32_t(st.st_mode);
  entry.modified = st.st_mtime;

  if (S_ISDIR(st.st_mode)) {
    // Only folders on the current path are compared, not every folder seen. Two links may reach
    // one folder from separate branches, but a link back to an ancestor fails.
    for (const auto& [device, inode] : ancestors_)
      if (st.st_dev == device && st.st_ino == inode)
        throw Failure(quoted(shown) + ": a symbolic link leads back into a folder above it");
    entry.is_directory = true;
    // The folder's entry is pushed before its walk, so it precedes everything in it. The name
    // check runs only when there is an entry.
    if (!stored.empty()) {
      check_name(stored, shown);
      entries_.push_back(entry);
    }
    // Pushed for this folder's walk and popped after it, so the list always matches the path from
    // the argument down.
    ancestors_.emplace_back(st.st_dev, st.st_ino);
    walk_directory(native, shown, stored, relative);
    ancestors_.pop_back();
    return;
  }
  // Anything neither folder nor regular file is skipped without failing the run, even when named
  // as an argument.
  if (!S_ISREG(st.st_mode)) {
    fprintf(stderr, "vakpack: warning: leaving out %s: it is %s\n", quoted(shown).c_str(), special_kind(st.st_mode));
    return;
  }
  if (stored.empty()) throw Failure(quoted(shown) + ": no name to store it under");
  // Tested on the stat size, so a file too large fails before anything is written; EntryReader
  // tests again on the open file.
  if (uint64_t(st.st_size) > MAX_ENTRY_SIZE)
    throw Failure(quoted(shown) + " is " + std::to_string(st.st_size) + " bytes long; an entry holds at most " +
                  std::to_string(MAX_ENTRY_SIZE) + " bytes");
  // Found unreadable now rather than after the files before it were packed.
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  // Only whether it opens matters here, so it is closed at once; EntryReader opens it again to
  // read the data.
  if (fd < 0) fail_with_errno("cannot read " + quoted(shown), errno);
  close(fd);
  check_name(stored, shown);
  // The size on disk. A text entry may store fewer bytes once its CR LF pairs become LF.
  entry.size = uint64_t(st.st_size);
  // Text patterns are tested only for files, on the same relative path that --exclude uses.
  entry.as_text = matches(settings_.text_patterns, relative);
  entries_.push_back(entry);
}

void Walker::walk_directory(const std::string& native, const std::string& shown, const std::string& stored,
                            const std::string& relative) {
  // The folder is read whole and closed before any child is visited, so only one directory stream
  // is open at a time, however deep the tree.
  DIR* directory = opendir(native.c_str());
  if (directory == nullptr) fail_with_errno("cannot read the folder " + quoted(shown), errno);
  std::vector<std::string> names;
  // readdir returns null both at the end and on error; clearing errno before each call tells the
  // two apart.
  errno = 0;
  while (struct dirent* item = readdir(directory)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  int error = errno;
  closedir(directory);
  if (error != 0) fail_with_errno("cannot read the folder " + quoted(shown), error);
  // std::string compares bytes as unsigned, so B sorts before a, and bytes from 0x80 up sort after
  // all ASCII.
  std::sort(names.begin(), names.end());  // byte order

  // Messages show the folder as it was given, without trailing slashes.
  std::string folder_shown = shown;
  while (folder_shown.size() > 1 && folder_shown.back() == '/') folder_shown.pop_back();
  for (const std::string& name : names) {
    // A child of "." is shown without "./", and a child of "/" without a doubled slash: in ./ the
    // name x is shown as x.
    std::string child_shown = folder_shown == "." ? name
                              : folder_shown == "/" ? "/" + name
                                                    : join(folder_shown, name, '/');
    // Names read from a folder never pass through add_argument, so its test for '\' is repeated
    // here.
    if (name.find('\\') != std::string::npos)
      throw Failure(quoted(child_shown) + ": a name holding '\\' cannot be stored: inside an archive '\\' "
                    "separates folders");
    // native grows through whatever links led here, while stored and relative grow by one
    // component each.
    add_path(native + "/" + name, child_shown, join(stored, name, '\\'), join(relative, name, '/'), false);
  }
}

}  // namespace

// The base folder is tested first, so a wrong --directory gives one message rather than a failure
// on the first input.
std::vector<InputEntry> collect_inputs(const std::vector<std::string>& arguments, const WalkSettings& settings) {
  if (!settings.base_directory.empty()) {
    struct stat st;
    const std::string& base = settings.base_directory;
    if (stat(base.c_str(), &st) != 0) fail_with_errno("cannot read the folder " + quoted(base), errno);
    if (!S_ISDIR(st.st_mode)) throw Failure("cannot read the folder " + quoted(base) + ": it is not a folder");
  }
  Walker walker(settings);
  // Arguments are walked in the order given: entries follow the command line, then byte order
  // within each folder.
  for (const std::string& argument : arguments) walker.add_argument(argument);
  return walker.take();
}
