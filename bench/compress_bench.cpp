// Size and speed of the encoder's methods beside gzip -6 and gzip -9.
//
// usage: compress_bench [--verify] [--method N] [--no-gzip] FILE...
//   (the corpus: bench/make_corpus.sh DIR, then compress_bench DIR/*.dat)
//
// Each file is compressed whole, as one archive entry, by methods 1, 2 and 3,
// and by gzip run as a process on the same file.  Speeds are input MB
// (10^6 bytes) per second of processor time (user + system), which a busy
// machine disturbs less than wall-clock time; gzip's is that of its
// process, measured from its resource usage.  --verify decodes each result with the program's own decoder and
// checks its CRC.  --method N runs only that method, --no-gzip leaves gzip
// out (for profiling).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "common/crc32.h"
#include "decode/data_pass.h"
#include "decode/window_decoder.h"
#include "driver/driver.h"
#include "extract/extract.h"
#include "pack/encoder.h"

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

// gzip -level of a file: compressed size and seconds.
bool run_gzip(const std::string& path, int level, uint64_t& size, double& seconds) {
  std::string command = "gzip -" + std::to_string(level) + " -c " + shell_quote(path);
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

// Decodes `compressed` with the program's decoder; true when the CRC of the
// result is that of `original`.
bool verify(const std::vector<uint8_t>& compressed, const std::vector<uint8_t>& original, int method) {
  const char* path = "/tmp/compress_bench_verify.bin";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(compressed.data()), std::streamsize(compressed.size()));
  }
  if (!archive_open(path)) return false;
  header = ArchiveHeader{};
  header.method = uint16_t(method);
  header.compressed_size = uint32_t(compressed.size());
  header.original_size = uint32_t(original.size());
  options = RunOptions{};
  options.no_indicator = true;
  options.garble_password = "";
  password_cursor = options.garble_password;
  output_stream = -1;
  crc_register = 0xFFFFFFFF;
  decode_window();
  archive_close();
  remove(path);
  return ~crc_register == crc32_of(original.data(), original.size()) && header.compressed_size == 0;
}

struct Row {
  std::string name;
  uint64_t size = 0;
  double seconds = 0;
  bool ok = true;
};

void print_row(const Row& row, uint64_t input) {
  printf("%-10s %12llu  %6.2f%%  %8.2f MB/s%s\n", row.name.c_str(), (unsigned long long)row.size,
         input ? 100.0 * double(row.size) / double(input) : 0.0,
         row.seconds > 0 ? double(input) / 1e6 / row.seconds : 0.0, row.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false, with_gzip = true;
  int only_method = 0;
  std::vector<std::string> files;
  for (int k = 1; k < argc; k++) {
    if (strcmp(argv[k], "--verify") == 0)
      check = true;
    else if (strcmp(argv[k], "--no-gzip") == 0)
      with_gzip = false;
    else if (strcmp(argv[k], "--method") == 0 && k + 1 < argc)
      only_method = atoi(argv[++k]);
    else
      files.push_back(argv[k]);
  }
  if (files.empty()) {
    fprintf(stderr, "usage: compress_bench [--verify] [--method N] [--no-gzip] FILE...\n");
    return 2;
  }
  crc32_make_table();

  std::vector<Row> totals = {{"method 1"}, {"method 2"}, {"method 3"}, {"gzip -6"}, {"gzip -9"}};
  uint64_t input_total = 0;
  for (const std::string& path : files) {
    std::vector<uint8_t> data = read_file(path);
    input_total += data.size();
    printf("%s: %zu bytes\n", path.c_str(), data.size());
    for (int method = 1; method <= 3; method++) {
      if (only_method != 0 && method != only_method) continue;
      pack::EncoderSettings settings;
      settings.method = method;
      double start = cpu_seconds();
      std::vector<uint8_t> out = pack::compress(data, settings);
      Row row{"method " + std::to_string(method), out.size(), cpu_seconds() - start};
      if (check) row.ok = verify(out, data, method);
      print_row(row, data.size());
      Row& total = totals[size_t(method - 1)];
      total.size += row.size;
      total.seconds += row.seconds;
      total.ok = total.ok && row.ok;
    }
    for (int level : {6, 9}) {
      if (!with_gzip) continue;
      Row row{"gzip -" + std::to_string(level)};
      row.ok = run_gzip(path, level, row.size, row.seconds);
      print_row(row, data.size());
      Row& total = totals[level == 6 ? 3 : 4];
      total.size += row.size;
      total.seconds += row.seconds;
      total.ok = total.ok && row.ok;
    }
  }
  printf("all %zu files: %llu bytes\n", files.size(), (unsigned long long)input_total);
  for (const Row& row : totals)
    if (row.size != 0) print_row(row, input_total);
  const Row& best = totals[0];
  const Row& gzip9 = totals[4];
  if (best.size != 0 && gzip9.size != 0)
    printf("method 1 against gzip -9: size %+.2f%%, speed x%.2f\n",
         100.0 * (double(best.size) - double(gzip9.size)) / double(gzip9.size),
         gzip9.seconds / best.seconds);
  bool ok = true;
  for (const Row& row : totals) ok = ok && row.ok;
  return ok ? 0 : 1;
}
