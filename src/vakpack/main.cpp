// vakpack: makes self-extracting files (and plain archives) for the vaveva
// program from files and folders, or from an existing archive.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "common/crc32.h"
#include "pack/archive_search.h"
#include "vakpack/archive_packer.h"
#include "vakpack/embedded_program.h"
#include "vakpack/entry_header.h"
#include "vakpack/failure.h"
#include "vakpack/inputs.h"
#include "vakpack/job_count.h"
#include "vakpack/output_file.h"
#include "vakpack/password.h"
#include "vakpack/progress.h"

namespace {

// Printed as it is by --version.
constexpr const char* VERSION = "vakpack 1.0";

// The figures 6, 9 and 10 MiB here are written out, not taken from job_count.h: (64 - 10) / 9
// gives the 6. They must be changed by hand with those constants.
const char* const HELP_TEXT =
    "Usage: vakpack [OPTION]... -o FILE INPUT...\n"
    "       vakpack [OPTION]... -o FILE --from=ARCHIVE\n"
    "\n"
    "Packs files and folders (folders with everything in them) into an archive\n"
    "and writes a self-extracting file for Linux: the vaveva program followed by\n"
    "the archive.  Run the result with -l to list, -t to test, or with a folder\n"
    "name ending in '/' to extract into that folder.\n"
    "\n"
    "Output:\n"
    "  -o, --output=FILE        write FILE.  It appears only when complete: the work\n"
    "                           is done in a temporary file beside it, renamed at\n"
    "                           the end, so a failed run leaves nothing behind.\n"
    "                           '-o -' writes to standard output, once the whole\n"
    "                           archive is made (in an unnamed temporary file in\n"
    "                           $TMPDIR or /tmp): a failed run writes nothing there\n"
    "  -a, --archive            write a plain archive, without the program in front\n"
    "      --from=ARCHIVE       take the archive out of ARCHIVE, a plain archive or\n"
    "                           another self-extracting file (the archive is found\n"
    "                           the way the program finds it), instead of packing\n"
    "                           INPUTs; the archive is copied unchanged\n"
    "\n"
    "Packing:\n"
    "  -C, --directory=DIR      read the INPUTs relative to DIR, and store their\n"
    "                           names relative to it ('-C DIR .' stores what is in\n"
    "                           DIR without DIR's own name)\n"
    "  -m, --method=N           0 store, 1 best compression (the default), 2 faster,\n"
    "                           3 fastest; a file that does not shrink is stored\n"
    "      --best               method 1 at its hardest: a little smaller (0.3 to\n"
    "                           1 %), at less than half the speed\n"
    "  -j, --jobs=N             compress on N threads; the default (and 0) is one\n"
    "                           per processor, at most 6: each job takes about\n"
    "                           9 MiB on top of 10, and 6 keep the peak under\n"
    "                           64 MiB.  More are allowed, at that cost.  The\n"
    "                           output is the same for every N\n"
    "  -d, --text=PATTERN       store the files that match PATTERN as text entries,\n"
    "                           which come out with DOS line ends (may be\n"
    "                           repeated); a PATTERN holding '/' is matched against\n"
    "                           the path, any other against the file's own name:\n"
    "                           --text='*.txt' --text='docs/*'.  Not -t or -T: the\n"
    "                           program reads both as its test command\n"
    "      --exclude=PATTERN    leave out what matches PATTERN (may be repeated; the\n"
    "                           patterns of --text); a folder with all it holds\n"
    "  -c, --comment=TEXT       the archive comment, shown when the file is run\n"
    "      --comment-file=FILE  the archive comment is the content of FILE\n"
    "                           (a line break is added at the end when missing)\n"
    "\n"
    "Garbling with a password (this is NOT encryption):\n"
    "  -g, --garble             ask for the password on the terminal (twice)\n"
    "      --password-env=VAR   take it from the environment variable VAR\n"
    "      --password-file=FILE take the first line of FILE ('-': standard input)\n"
    "  Garbling mixes the password into the data with XOR.  It keeps a casual\n"
    "  look from reading the files, nothing more: anyone with a copy can undo it\n"
    "  without the password.  Never rely on it to keep anything secret.  The\n"
    "  password is not taken as an option's text, so that it stays out of the\n"
    "  shell's history.  Extract with: ./FILE -gPASSWORD\n"
    "\n"
    "Other:\n"
    "  -q, --quiet              no progress display\n"
    "  -v, --verbose            list each entry as it is stored (standard output;\n"
    "                           standard error with '-o -')\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Text entries: every CR LF of the file is stored as LF, and the program\n"
    "writes each LF as CR LF when it extracts the entry, so a file whose lines\n"
    "all end in CR LF comes back byte for byte.  A lone CR is stored as it is and\n"
    "comes back unchanged; a lone LF comes back as CR LF (a Linux text file gets\n"
    "DOS line ends).  A file that holds a NUL byte is not text: it is stored as a\n"
    "binary entry, byte for byte, with a warning.\n"
    "\n"
    "What an entry keeps: its path (at most 511 bytes; '\\' between folders), its\n"
    "modification time in local time to 2 seconds (before 1980 reads as\n"
    "1980-01-01), the read-only attribute (owner-write bit clear), and for a file\n"
    "its permission bits (read, write and execute for owner, group and others),\n"
    "which the program gives back less its umask: a script of mode 755 comes back\n"
    "runnable.  Not kept: owners, the set-user-id, set-group-id and sticky bits,\n"
    "folders' permission bits, and symbolic links, which are stored as the file\n"
    "or folder they point to.  Names that cannot be stored unchanged (over 511\n"
    "bytes, holding '\\', with ':' as second character, or with '..') are\n"
    "refused; an absolute name is stored without its leading '/'.\n"
    "FIFOs, sockets and devices are left out with a warning.\n"
    "\n"
    "A file that changes while it is read (its size, its time, or what a second\n"
    "read finds) ends the run: the archive would not hold what the file holds.\n"
    "\n"
    "The archive's own date is the time of the run, or SOURCE_DATE_EPOCH (seconds\n"
    "since 1970, digits only) when that environment variable is set: the same\n"
    "inputs then give the same file byte for byte.\n"
    "\n"
    "Exit status: 0 done, 1 failed (no output file written), 2 wrong usage.\n";

// Filled by parse_options; inputs are the arguments left after the options.
struct Options {
  std::string output;
  bool plain_archive = false;
  std::string from;
  std::string base_directory;
  int method = 1;
  // Kept apart from method, so --best can tell an explicit -m from the default.
  bool method_given = false;
  bool best = false;
  int jobs = 0;  // 0: default_job_count()
  std::vector<std::string> text_patterns;
  std::vector<std::string> exclude_patterns;
  // A comment given as empty text still counts as given, so a second comment option is refused.
  bool have_comment = false;
  std::string comment;
  std::string comment_file;
  PasswordSource password_source = PasswordSource::kNone;
  // The variable name or file path for the password, depending on password_source; empty for the
  // prompt.
  std::string password_where;
  bool quiet = false;
  bool verbose = false;
  std::vector<std::string> inputs;
};

// Status 2 keeps usage errors apart from the 1 of a failed run. parse_options and archive_time
// call it before the output file is opened.
[[noreturn]] void usage_error(const std::string& message) {
  fprintf(stderr, "vakpack: %s\nTry 'vakpack --help' for more information.\n", message.c_str());
  exit(2);
}

// Any second password option fails, even the same one given twice.
void set_password_source(Options& options, PasswordSource source, const std::string& where) {
  if (options.password_source != PasswordSource::kNone)
    usage_error("give the password one way only (--garble, --password-env or --password-file)");
  options.password_source = source;
  options.password_where = where;
}

// The option getopt_long complained about: a short one by its letter, a long
// one as it was written.  An unknown long option leaves optopt 0; a long
// option without its value is the argument getopt_long has just passed.
std::string option_as_given(char** argv, int short_option, bool missing_value) {
  // optind has already moved past the offending word, so argv[optind - 1] is that word. A short
  // option is named by its letter from optopt instead, since the word may group letters, as in
  // -qx.
  std::string last = argv[optind - 1];
  // --jobs without a value gives "--jobs", -j without one gives "-j", and --nosuch=3 gives
  // "--nosuch", cut at '='.
  if ((short_option == 0 || (missing_value && last.rfind("--", 0) == 0)))
    return last.substr(0, last.find('='));
  return std::string("-") + char(short_option);
}

Options parse_options(int argc, char** argv) {
  // Long-only options get codes from 256 up, so they cannot collide with any short option letter.
  enum { OPT_FROM = 256, OPT_COMMENT_FILE, OPT_PASSWORD_ENV, OPT_PASSWORD_FILE, OPT_VERSION, OPT_BEST, OPT_EXCLUDE };
  static const struct option long_options[] = {
      {"output", required_argument, nullptr, 'o'},
      {"archive", no_argument, nullptr, 'a'},
      {"from", required_argument, nullptr, OPT_FROM},
      {"directory", required_argument, nullptr, 'C'},
      {"method", required_argument, nullptr, 'm'},
      {"text", required_argument, nullptr, 'd'},
      {"exclude", required_argument, nullptr, OPT_EXCLUDE},
      {"best", no_argument, nullptr, OPT_BEST},
      {"jobs", required_argument, nullptr, 'j'},
      {"comment", required_argument, nullptr, 'c'},
      {"comment-file", required_argument, nullptr, OPT_COMMENT_FILE},
      {"garble", no_argument, nullptr, 'g'},
      {"password-env", required_argument, nullptr, OPT_PASSWORD_ENV},
      {"password-file", required_argument, nullptr, OPT_PASSWORD_FILE},
      {"quiet", no_argument, nullptr, 'q'},
      {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, OPT_VERSION},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  // getopt_long prints nothing itself, so every complaint goes through usage_error in vakpack's
  // own words.
  opterr = 0;
  int c;
  // The leading ':' makes a missing value come back as ':' rather than '?', so the two mistakes
  // get different messages.
  while ((c = getopt_long(argc, argv, ":o:aC:m:d:j:c:gqvh", long_options, nullptr)) != -1) {
    switch (c) {
      case 'o': options.output = optarg; break;
      case 'a': options.plain_archive = true; break;
      case OPT_FROM: options.from = optarg; break;
      case 'C': options.base_directory = optarg; break;
      case 'm': {
        std::string text = optarg;
        // Exactly one digit: "01" and "1 " are refused.
        if (text.size() != 1 || text[0] < '0' || text[0] > '3')
          usage_error("the method must be 0, 1, 2 or 3, not '" + text + "'");
        options.method = text[0] - '0';
        options.method_given = true;
        break;
      }
      case OPT_BEST: options.best = true; break;
      case 'j': {
        std::string text = optarg;
        char* end = nullptr;
        // A leading digit is required, so the spaces and signs strtol would accept never reach it:
        // " 3" and "+3" fail. When the test fails, value is -1 and the || below stops before *end
        // is read.
        long value = text.empty() || text[0] < '0' || text[0] > '9' ? -1 : strtol(text.c_str(), &end, 10);
        if (value < 0 || *end != '\0' || value > 1024)
          usage_error("the number of jobs must be a whole number from 0 to 1024, not '" + text + "'");
        options.jobs = int(value);
        break;
      }
      case 'd': options.text_patterns.push_back(optarg); break;
      case OPT_EXCLUDE: options.exclude_patterns.push_back(optarg); break;
      case 'c':
        // Either comment option counts once: -c together with --comment-file, or either one twice,
        // is refused.
        if (options.have_comment || !options.comment_file.empty()) usage_error("give one comment only");
        options.have_comment = true;
        options.comment = optarg;
        break;
      case OPT_COMMENT_FILE:
        if (options.have_comment || !options.comment_file.empty()) usage_error("give one comment only");
        options.comment_file = optarg;
        break;
      case 'g': set_password_source(options, PasswordSource::kPrompt, ""); break;
      case OPT_PASSWORD_ENV: set_password_source(options, PasswordSource::kEnvironment, optarg); break;
      case OPT_PASSWORD_FILE: set_password_source(options, PasswordSource::kFile, optarg); break;
      case 'q': options.quiet = true; break;
      case 'v': options.verbose = true; break;
      case 'h':
        fputs(HELP_TEXT, stdout);
        exit(0);
      case OPT_VERSION:
        printf("%s\n", VERSION);
        exit(0);
      case ':':
        // A long-only option reaches here with optopt at 256 or above, and option_as_given names
        // it from the word, never as a letter.
        usage_error("option '" + option_as_given(argv, optopt, true) + "' needs a value");
      default:
        // The program upper-cases its switch letters, so -t and -T are both
        // its test command: text entries take a letter it does not use.
        if (optopt == 't' || optopt == 'T')
          usage_error(std::string("unknown option '-") + char(optopt) +
                      "' (text entries are -d or --text; the program's test is ./FILE -t)");
        // Any other unknown option, including an unknown short letter, is named as it was written.
        usage_error("unknown option '" + option_as_given(argv, optopt, false) + "'");
    }
  }
  // GNU getopt_long by default moves the non-option arguments to the end, so inputs mixed among
  // the options are all collected here.
  for (int i = optind; i < argc; i++) options.inputs.push_back(argv[i]);

  // These rules are tested after every option is read, so the order of options on the command line
  // does not matter.
  if (options.output.empty()) usage_error("no output file: give one with -o FILE");
  if (options.from.empty() && options.inputs.empty()) usage_error("no input files or folders");
  // --best alone, or with -m 1, passes.
  if (options.best && options.method_given && options.method != 1)
    usage_error("--best is method 1 at its hardest: it does not go with -m " + std::to_string(options.method));
  // --from copies the archive unchanged, so options that would change its contents are refused.
  // -a, -m, --best, -j, -q and -v are not in the list and are accepted.
  if (!options.from.empty()) {
    if (!options.inputs.empty()) usage_error("--from takes no INPUTs");
    if (options.have_comment || !options.comment_file.empty() || !options.text_patterns.empty() ||
        !options.exclude_patterns.empty() || options.password_source != PasswordSource::kNone ||
        !options.base_directory.empty())
      usage_error("--from copies the archive unchanged: no comment, text, exclude, password or folder options "
                  "with it");
  }
  return options;
}

// Reads the whole file in 4096-byte reads, retrying on EINTR. errno is saved before close, which
// could change it.
std::string read_small_file(const std::string& path, const std::string& what) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_with_errno("cannot read " + what + " " + quoted(path), errno);
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      close(fd);
      fail_with_errno("cannot read " + what + " " + quoted(path), error);
    }
    if (got == 0) break;
    text.append(buffer, size_t(got));
  }
  close(fd);
  return text;
}

// The whole file is loaded at once; convert_archive searches it and walks it in memory.
ByteVector read_archive_file(const std::string& path) {
  std::string text = read_small_file(path, "the archive");
  return ByteVector(text.begin(), text.end());
}

// The program prints the comment as it is, with nothing after it.
std::string final_comment(const Options& options) {
  std::string comment = options.comment;
  // A comment file replaces the -c text; parse_options has made sure only one of them was given.
  if (!options.comment_file.empty()) comment = read_small_file(options.comment_file, "the comment file");
  // An empty comment stays empty and gets no line break.
  if (comment.empty()) return comment;
  // The break is added before the length test, so it counts: a text of exactly COMMENT_CAPACITY -
  // 1 bytes without a break becomes one byte too long and is refused.
  if (comment.back() != '\n') comment += '\n';
  if (comment.find('\0') != std::string::npos) throw Failure("the comment holds a NUL byte, which cannot be stored");
  if (comment.size() > COMMENT_CAPACITY - 1)
    throw Failure("the comment is " + std::to_string(comment.size()) + " bytes long; it may hold at most " +
                  std::to_string(COMMENT_CAPACITY - 1));
  return comment;
}

// The archive's creation time: now, or SOURCE_DATE_EPOCH for a reproducible
// build.  A value that is not a count of seconds is a mistake to be told
// about: ignored, it would make a file that differs from run to run.
time_t archive_time() {
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  // Unset and empty both mean the time of the run.
  if (epoch == nullptr || epoch[0] == '\0') return time(nullptr);
  std::string text = epoch;
  errno = 0;
  char* end = nullptr;
  // The digits-only test comes first because strtoull would accept leading spaces and a sign. For
  // any other text end stays null and the next line refuses it: "-1" and " 12" fail, "1234"
  // passes.
  unsigned long long value = text.find_first_not_of("0123456789") == std::string::npos ? strtoull(epoch, &end, 10) : 0;
  // ERANGE catches values past unsigned long long. Values above INT64_MAX are refused too, so a
  // signed 64-bit time cannot turn negative.
  if (end == nullptr || *end != '\0' || errno == ERANGE || value > (unsigned long long)INT64_MAX)
    usage_error("SOURCE_DATE_EPOCH is '" + text + "', not a number of seconds since 1970 (digits only)");
  return time_t(value);
}

// The main header names the archive after the output path's last component: out/set.run gives
// set.run, and "-" stays "-".
std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program must find the archive right behind itself: the padded program
// holds no other candidate the search would take.
void check_program_finds(const ByteVector& first_header) {
  // Builds exactly what the output will start with, the padded program and then the first header
  // bytes, and runs pack::find_archive_start on it.
  ByteVector start(embedded_program, embedded_program + EMBEDDED_PROGRAM_SIZE);
  start.insert(start.end(), first_header.begin(), first_header.end());
  std::optional<size_t> found = pack::find_archive_start(start);
  // A match before EMBEDDED_PROGRAM_SIZE would mean the search stops inside the program; no match
  // means the header is not found.
  if (!found || *found != EMBEDDED_PROGRAM_SIZE)
    throw Failure("the program's search would not find the archive behind the program (this vakpack is broken)");
}

void write_program(OutputFile& output, const Options& options, const ByteVector& first_header) {
  // A plain archive has no program in front, so there is nothing to check or write.
  if (options.plain_archive) return;
  if (!embedded_program_is_real)
    fprintf(stderr,
            "vakpack: warning: this build of vakpack carries no program (a sanitizer or fuzz build):\n"
            "  the self-extracting file starts with %zu zero bytes and runs only under a program\n"
            "  started with its path as argv[0]\n",
            EMBEDDED_PROGRAM_SIZE);
  // Tested before any program byte is written.
  check_program_finds(first_header);
  output.write(embedded_program, EMBEDDED_PROGRAM_SIZE);
}

// Where -v lists: standard output, unless the archive goes there.
FILE* listing_stream(const Options& options, const OutputFile& output) {
  if (!options.verbose) return nullptr;
  // With '-o -' the archive takes standard output, so the listing goes to standard error rather
  // than into the archive's bytes.
  return output.to_standard_output() ? stderr : stdout;
}

void convert_archive(OutputFile& output, const Options& options) {
  ByteVector file = read_archive_file(options.from);
  size_t start;
  // A file that begins with a valid header is taken as a plain archive; any other is searched the
  // way the program searches a self-extracting file.
  if (pack::header_checks_out(file, 0)) {
    start = 0;
  } else {
    std::optional<size_t> found = pack::find_archive_start(file);
    if (!found)
      throw Failure(quoted(options.from) + ": no archive found, neither at its start nor where the program "
                    "looks for one (a header beginning at an offset from " + std::to_string(SEARCH_START) +
                    " to " + std::to_string(SEARCH_END - 1) + ")");
    start = *found;
  }
  // walk.end bounds the copy, so any bytes after the archive's end are left behind.
  pack::ArchiveWalk walk = pack::walk_archive(file, start);
  if (!walk.ok) throw Failure(quoted(options.from) + ": damaged archive: " + walk.problem);
  std::span<const uint8_t> archive(file.data() + start, walk.end - start);
  // check_program_finds is given at most the archive's first 4 + 2600 + 4 bytes, or the whole
  // archive if it is shorter.
  ByteVector first_header(archive.begin(), archive.begin() + std::min<size_t>(archive.size(), 4 + 2600 + 4));
  // The source's main header is copied unchanged, with its own name, time and comment.
  write_program(output, options, first_header);
  output.write(archive.data(), archive.size());
  if (FILE* listing = listing_stream(options, output))
    fprintf(listing, "archive of %zu entries, %zu bytes, taken from offset %zu of %s\n", walk.entries,
            archive.size(), start, options.from.c_str());
}

// The inputs are collected before anything is written, so a problem with a name, size or
// permission ends the run with nothing written. Then come the program, the main header, the
// entries and the end marker, in that order.
void pack_inputs(OutputFile& output, const Options& options, const std::string& password,
                 const std::string& comment, time_t made) {
  WalkSettings walk;
  walk.base_directory = options.base_directory;
  walk.text_patterns = options.text_patterns;
  walk.exclude_patterns = options.exclude_patterns;
  // The output's own file, the one being written, is never taken in, even when a walk reaches it.
  walk.silently_excluded.emplace_back(output.device(), output.inode());
  struct stat st;
  // The file the output will replace is left out too. For '-o -' that is standard output when it
  // is a regular file, as with a redirection into a folder being packed. For a path it is whatever
  // exists there now; a missing file adds nothing.
  if (output.to_standard_output() ? fstat(1, &st) == 0 && S_ISREG(st.st_mode) : stat(options.output.c_str(), &st) == 0)
    walk.excluded.emplace_back(st.st_dev, st.st_ino);
  std::vector<InputEntry> inputs = collect_inputs(options.inputs, walk);

  // The sum of the files' sizes as stat gave them, for the progress display; folders add 0.
  uint64_t total = 0;
  for (const InputEntry& input : inputs) total += input.size;
  Progress progress(!options.quiet, total);

  // Built before the program is written, so check_program_finds tests against the real first
  // header.
  ByteVector header = main_header(base_name(options.output), comment, made);
  write_program(output, options, header);
  output.write(header.data(), header.size());

  PackSettings settings;
  settings.method = options.method;
  settings.best = options.best;
  settings.password = password;
  // No -j, or -j 0, takes the capped default; an explicit count is used as given.
  settings.jobs = options.jobs == 0 ? default_job_count(available_processors()) : options.jobs;
  settings.listing = listing_stream(options, output);
  pack_entries(output, inputs, settings, progress);
  // The display is set to the full total before it finishes, whatever the last update reported.
  progress.update(total, "");
  progress.finish();
  // The end marker comes last, after every entry pack_entries wrote.
  ByteVector end = end_of_archive_bytes();
  output.write(end.data(), end.size());
  if (settings.listing != nullptr)
    fprintf(settings.listing, "%zu entries, %llu bytes written\n", inputs.size(), (unsigned long long)output.size());
}


// Fills a closed standard descriptor with /dev/null, so that no file opened
// later takes its number (the archive written "to standard output" would
// land in the temporary file itself).  True when standard output was closed.
bool fill_closed_descriptors() {
  // Standard output's state is taken before the loop below fills it.
  bool output_closed = fcntl(1, F_GETFD) < 0;
  for (int fd = 0; fd <= 2; fd++)
    if (fcntl(fd, F_GETFD) < 0) {
      // Descriptors are filled from 0 up, so the lowest free number, which open returns, is fd
      // itself. A descriptor that landed elsewhere is closed again.
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != fd) close(null_fd);
    }
  return output_closed;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before anything else opens a file, so no later descriptor can take 0, 1 or 2.
  const bool output_closed = fill_closed_descriptors();
  Options options = parse_options(argc, argv);
  // The CRC table is built once, before any reading or compressing thread starts.
  crc32_make_table();
  install_cleanup_handlers();
  try {
    // fill_closed_descriptors put /dev/null on descriptor 1, so without this test the archive
    // would go nowhere and the run would still succeed.
    if (options.output == "-" && output_closed) throw Failure("cannot write standard output: it is closed");
    // made is needed only when packing; --from copies the source's header, so SOURCE_DATE_EPOCH is
    // not read then.
    time_t made = options.from.empty() ? archive_time() : 0;
    // The password and the comment are obtained before the output is opened, so a failure there
    // ends the run before any output file exists.
    std::string password = obtain_password(options.password_source, options.password_where);
    std::string comment = final_comment(options);
    OutputFile output(options.output);
    if (!options.from.empty())
      convert_archive(output, options);
    else
      pack_inputs(output, options, password, comment, made);
    // What -v listed must have reached its reader before the archive counts
    // as made.
    if (fflush(stdout) != 0 || ferror(stdout)) fail_with_errno("cannot write standard output", errno);
    // Committed last, so the output appears only after everything above has succeeded. Mode 0777
    // makes a self-extracting file runnable; a plain archive gets 0666.
    output.commit(options.plain_archive ? 0666 : 0777);
  } catch (const Failure& failure) {
    // Standard output is flushed first, so what -v listed appears before the error message.
    fflush(stdout);
    fprintf(stderr, "vakpack: %s\n", failure.what());
    return 1;
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "vakpack: out of memory\n");
    return 1;
  }
  return 0;
}
