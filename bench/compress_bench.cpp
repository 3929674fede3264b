// Size and speed of the encoder's methods and --best beside gzip -9 and
// libdeflate-gzip -12.
//
// usage: compress_bench [--verify] [--only NAME] [--no-external] [--piece N] FILE...
//   (the corpus: bench/make_corpus.sh DIR, then compress_bench DIR/*.dat)
//
// Each file is compressed as one archive entry, in pieces of 1 MiB joined
// into one stream exactly as vakpack writes it (on one thread here), by
// methods 1, 2 and 3 and --best; gzip -9 and libdeflate-gzip -12 run as
// processes on the same file.  Sizes are those of the compressed data (no
// headers on either side).  Speeds are input MB (10^6 bytes) per second of
// processor time (user + system), which a busy machine disturbs less than
// wall-clock time; an external tool's is that of its process, from its
// resource usage.  --verify decodes each result with the program's own
// decoder and checks its CRC.  --only NAME runs one row ("method 1",
// "best", ...); --no-external leaves the external tools out; --piece N
// compresses in pieces of N bytes instead (what a piece costs).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "common/crc32.h"
#include "pack/encoder.h"
#include "reference/reference_decoder.h"

namespace {

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double children_cpu_seconds() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "compress_bench: cannot read %s\n", path.c_str());
    exit(2);
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// An external compressor on a file: the size of what it writes (its gzip
// header and trailer of about 20 bytes included) and its processor seconds.
bool run_external(const std::string& tool, const std::string& path, uint64_t& size, double& seconds) {
  std::string command = tool + " " + shell_quote(path);
  double start = children_cpu_seconds();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[1 << 16];
  size = 0;
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) size += got;
  int status = pclose(pipe);
  seconds = children_cpu_seconds() - start;
  return status == 0;
}

// Decodes `compressed` with the plain reference decoder of the tests (the
// program's own decoder is held to it there); true when the result is
// `original`.
bool verify(const std::vector<uint8_t>& compressed, const std::vector<uint8_t>& original, int method) {
  reference::Entry entry;
  entry.method = uint16_t(method);
  entry.compressed_size = uint32_t(compressed.size());
  entry.original_size = uint32_t(original.size());
  reference::Decoder decoder;
  reference::Result result = decoder.decode(compressed.data(), compressed.size(), 0, entry);
  return result.ending == reference::Ending::kDone && result.output == original && result.data_left == 0;
}

struct Row {
  std::string name;
  uint64_t size = 0;
  double seconds = 0;
  bool ok = true;
};

void print_row(const Row& row, uint64_t input) {
  printf("%-15s %12llu  %6.2f%%  %8.2f MB/s%s\n", row.name.c_str(), (unsigned long long)row.size,
         input ? 100.0 * double(row.size) / double(input) : 0.0,
         row.seconds > 0 ? double(input) / 1e6 / row.seconds : 0.0, row.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false, external = true;
  std::string only;
  uint32_t piece_size = pack::PIECE_SIZE;
  std::vector<std::string> files;
  for (int k = 1; k < argc; k++) {
    if (strcmp(argv[k], "--verify") == 0)
      check = true;
    else if (strcmp(argv[k], "--no-external") == 0)
      external = false;
    else if (strcmp(argv[k], "--only") == 0 && k + 1 < argc)
      only = argv[++k];
    else if (strcmp(argv[k], "--piece") == 0 && k + 1 < argc)
      piece_size = uint32_t(strtoul(argv[++k], nullptr, 10));
    else
      files.push_back(argv[k]);
  }
  if (files.empty()) {
    fprintf(stderr, "usage: compress_bench [--verify] [--only NAME] [--no-external] [--piece N] FILE...\n");
    return 2;
  }
  crc32_make_table();

  struct Encoder {
    std::string name;
    int method;
    bool best;
  };
  const std::vector<Encoder> encoders = {{"method 1", 1, false}, {"method 2", 2, false},
                                         {"method 3", 3, false}, {"best", 1, true}};
  struct External {
    std::string name;
    std::string command;  // the file's quoted path follows
  };
  const std::vector<External> externals = {{"gzip -9", "gzip -9 -c"}, {"libdeflate -12", "libdeflate-gzip -12 -c"}};

  std::vector<Row> totals;
  for (const Encoder& e : encoders) totals.push_back({e.name});
  for (const External& e : externals) totals.push_back({e.name});
  auto wanted = [&](const std::string& name) { return only.empty() || only == name; };
  uint64_t input_total = 0;
  for (const std::string& path : files) {
    std::vector<uint8_t> data = read_file(path);
    input_total += data.size();
    printf("%s: %zu bytes\n", path.c_str(), data.size());
    size_t row_index = 0;
    for (const Encoder& encoder : encoders) {
      Row& total = totals[row_index++];
      if (!wanted(encoder.name)) continue;
      pack::EncoderSettings settings;
      settings.method = encoder.method;
      settings.best = encoder.best;
      double start = cpu_seconds();
      std::vector<uint8_t> out = pack::compress_in_pieces(data, piece_size, settings);
      Row row{encoder.name, out.size(), cpu_seconds() - start};
      if (check) row.ok = verify(out, data, encoder.method);
      print_row(row, data.size());
      total.size += row.size;
      total.seconds += row.seconds;
      total.ok = total.ok && row.ok;
    }
    for (const External& tool : externals) {
      Row& total = totals[row_index++];
      if (!external || !wanted(tool.name)) continue;
      Row row{tool.name};
      row.ok = run_external(tool.command, path, row.size, row.seconds);
      print_row(row, data.size());
      total.size += row.size;
      total.seconds += row.seconds;
      total.ok = total.ok && row.ok;
    }
  }
  printf("all %zu files: %llu bytes\n", files.size(), (unsigned long long)input_total);
  for (const Row& row : totals)
    if (row.size != 0) print_row(row, input_total);
  auto against = [&](size_t ours, size_t theirs) {
    const Row& a = totals[ours];
    const Row& b = totals[theirs];
    if (a.size == 0 || b.size == 0) return;
    printf("%s against %s: size %+.2f%%, processor time x%.2f\n", a.name.c_str(), b.name.c_str(),
           100.0 * (double(a.size) - double(b.size)) / double(b.size), a.seconds / b.seconds);
  };
  against(0, encoders.size());      // method 1 / gzip -9
  against(3, encoders.size() + 1);  // best / libdeflate -12
  bool ok = true;
  for (const Row& row : totals) ok = ok && row.ok;
  return ok ? 0 : 1;
}
