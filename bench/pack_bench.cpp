// Whole vakpack runs beside gzip -9 and libdeflate-gzip -12: size, wall-clock
// and processor time and peak memory, with 1 and 2 jobs; and the peak memory
// of each method on one large generated file.
//
// usage: pack_bench [--runs N] [--large MIB] [--large-jobs N,N...] [--no-corpus] CORPUS_DIR
//   (the corpus: bench/make_corpus.sh DIR)
//
// Corpus: every CORPUS_DIR/*.dat packed by one vakpack run into a plain
// archive (-a: the program in front would add the same 24999 bytes to every
// row), for each method and --best, with -j 1 and -j 2; gzip -9 and
// libdeflate-gzip -12 compress the same files in one process each (they use
// one core).  Each figure is the best of N runs (3 by default): wall-clock
// seconds, processor seconds (user + system, all threads), peak resident
// memory of the process (ru_maxrss).  On a machine that others share, the
// processor time is the steadier figure; the load averages before and after
// are printed with the results.
//
// --large MIB: a file of MIB MiB, made in a temporary folder from the corpus
// files over and over (so its content is like the corpus, and repeats only
// far beyond the 26624-byte window), packed once by each method and --best
// with each number of jobs of --large-jobs (default 2); then deleted.  Its
// peak memory is what streaming promises to keep flat, and what the default
// number of jobs is capped by (the memory of a job is the same whether or not
// a processor of its own runs it, so a machine with few processors measures
// the cap as well).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process_timing.h"

namespace {

struct Config {
  std::string name;
  std::vector<std::string> options;
};

const std::vector<Config> VAKPACK_CONFIGS = {
    {"method 1", {"-m", "1"}}, {"method 2", {"-m", "2"}}, {"method 3", {"-m", "3"}}, {"best", {"--best"}}};

uint64_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

std::vector<std::string> corpus_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return names;
  while (struct dirent* item = readdir(directory)) {
    std::string name = item->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".dat") names.push_back(name);
  }
  closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

void print_header() {
  printf("%-22s %12s %8s %9s %9s %9s\n", "", "bytes", "ratio", "wall s", "cpu s", "peak MiB");
}

void print_row(const std::string& name, uint64_t size, uint64_t input, const Timing& t) {
  printf("%-22s %12llu %7.2f%% %9.2f %9.2f %9.1f%s\n", name.c_str(), (unsigned long long)size,
         input ? 100.0 * double(size) / double(input) : 0.0, t.seconds, t.cpu_seconds, double(t.max_rss_kib) / 1024.0,
         t.ok ? "" : "  FAILED");
}

// Writes `mib` MiB made of the corpus files over and over.
bool make_large_file(const std::string& path, const std::string& corpus, const std::vector<std::string>& names,
                     uint64_t mib) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::vector<char> buffer(1 << 20);
  uint64_t left = mib << 20;
  for (size_t k = 0; left > 0; k++) {
    FILE* in = fopen((corpus + "/" + names[k % names.size()]).c_str(), "rb");
    if (in == nullptr) break;
    size_t got;
    while (left > 0 && (got = fread(buffer.data(), 1, std::min<uint64_t>(buffer.size(), left), in)) > 0) {
      if (fwrite(buffer.data(), 1, got, out) != got) left = 0;
      left -= std::min<uint64_t>(left, got);
    }
    fclose(in);
  }
  return fclose(out) == 0 && file_size(path) == mib << 20;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  uint64_t large_mib = 0;
  std::vector<std::string> large_jobs;
  bool corpus_runs = true;
  std::string corpus;
  for (int k = 1; k < argc; k++) {
    if (strcmp(argv[k], "--runs") == 0 && k + 1 < argc)
      runs = std::max(1, atoi(argv[++k]));
    else if (strcmp(argv[k], "--large") == 0 && k + 1 < argc)
      large_mib = strtoull(argv[++k], nullptr, 10);
    else if (strcmp(argv[k], "--large-jobs") == 0 && k + 1 < argc)
      for (char* jobs = strtok(argv[++k], ","); jobs != nullptr; jobs = strtok(nullptr, ","))
        large_jobs.push_back(jobs);
    else if (strcmp(argv[k], "--no-corpus") == 0)
      corpus_runs = false;
    else
      corpus = argv[k];
  }
  std::vector<std::string> names = corpus_names(corpus);
  if (names.empty()) {
    fprintf(stderr, "usage: pack_bench [--runs N] [--large MIB] [--large-jobs N,N...] [--no-corpus] CORPUS_DIR "
                    "(holding *.dat)\n");
    return 2;
  }
  char work_template[] = "/tmp/pack-bench-XXXXXX";
  if (mkdtemp(work_template) == nullptr) return 1;
  const std::string work = work_template;
  const std::string vakpack = VAKPACK_PROGRAM;
  bool ok = true;

  printf("processors: %ld; load averages before: %s\n", sysconf(_SC_NPROCESSORS_ONLN), load_averages().c_str());
  if (corpus_runs) {
    uint64_t input = 0;
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      input += file_size(corpus + "/" + name);
      paths.push_back(corpus + "/" + name);
    }
    printf("\ncorpus: %zu files, %llu bytes; best of %d runs\n", names.size(), (unsigned long long)input, runs);
    print_header();
    const std::string archive = work + "/out.vak";
    Timing default_timing;
    uint64_t default_size = 0;
    for (const Config& config : VAKPACK_CONFIGS) {
      for (const char* jobs : {"1", "2"}) {
        std::vector<std::string> command = {vakpack, "-q", "-a", "-j", jobs};
        command.insert(command.end(), config.options.begin(), config.options.end());
        command.insert(command.end(), {"-o", archive, "-C", corpus});
        command.insert(command.end(), names.begin(), names.end());
        Timing t = best_of(runs, [&] { return run_once(command, "", "/dev/null"); });
        uint64_t size = file_size(archive);
        print_row(config.name + ", " + jobs + (jobs[0] == '1' ? " job" : " jobs"), size, input, t);
        ok = ok && t.ok;
        if (config.name == "method 1" && jobs[0] == '2') {
          default_timing = t;
          default_size = size;
        }
      }
    }
    struct External {
      std::string name;
      std::vector<std::string> command;
    };
    const std::vector<External> externals = {{"gzip -9", {"gzip", "-9", "-c"}},
                                             {"libdeflate-gzip -12", {"libdeflate-gzip", "-12", "-c"}}};
    Timing gzip_timing;
    uint64_t gzip_size = 0;
    for (const External& external : externals) {
      std::vector<std::string> command = external.command;
      command.insert(command.end(), paths.begin(), paths.end());
      const std::string out = work + "/out.gz";
      Timing t = best_of(runs, [&] { return run_once(command, "", out); });
      print_row(external.name, file_size(out), input, t);
      if (external.name == "gzip -9") {
        gzip_timing = t;
        gzip_size = file_size(out);
      }
    }
    if (gzip_size != 0 && default_size != 0)
      printf("the default (method 1, 2 jobs) against gzip -9: wall time x%.2f, processor time x%.2f, size %+.2f%%\n",
             default_timing.seconds / gzip_timing.seconds, default_timing.cpu_seconds / gzip_timing.cpu_seconds,
             100.0 * (double(default_size) - double(gzip_size)) / double(gzip_size));
  }

  if (large_jobs.empty()) large_jobs.push_back("2");
  if (large_mib > 0) {
    const std::string large = work + "/large.dat";
    printf("\nlarge file: %llu MiB made from the corpus; one run each\n", (unsigned long long)large_mib);
    if (!make_large_file(large, corpus, names, large_mib)) {
      fprintf(stderr, "pack_bench: cannot make %s\n", large.c_str());
      ok = false;
    } else {
      print_header();
      std::vector<Config> configs = {{"method 0", {"-m", "0"}}};
      configs.insert(configs.end(), VAKPACK_CONFIGS.begin(), VAKPACK_CONFIGS.end());
      for (const std::string& jobs : large_jobs) {
        for (const Config& config : configs) {
          std::vector<std::string> command = {vakpack, "-q", "-a", "-j", jobs};
          command.insert(command.end(), config.options.begin(), config.options.end());
          command.insert(command.end(), {"-o", work + "/large.vak", "-C", work, "large.dat"});
          Timing t = run_once(command, "", "/dev/null");
          print_row(config.name + ", " + jobs + (jobs == "1" ? " job" : " jobs"), file_size(work + "/large.vak"),
                    large_mib << 20, t);
          ok = ok && t.ok;
          unlink((work + "/large.vak").c_str());
        }
      }
      unlink(large.c_str());
    }
  }
  printf("load averages after: %s\n", load_averages().c_str());
  std::string command = "rm -rf '" + work + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "pack_bench: cannot remove %s\n", work.c_str());
  return ok ? 0 : 1;
}
