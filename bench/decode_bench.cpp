// Decoding speed of the self-extractor beside gzip, zlib and libdeflate.
//
// usage: decode_bench CORPUS_DIR [REPEATS]
//
// Builds a self-extracting file from the corpus files (method 1, one entry per
// file) with the release program, and a gzip -9 file of the same bytes; then
// times, best of REPEATS runs, whole processes:
//   vaveva -t -i                      (test: decode and check)
//   vaveva -x -y -i                   (extract into an empty folder)
//   gzip -d -c file.gz > /dev/null
//   libdeflate-gunzip -c file.gz > /dev/null   and   > newfile
// and, in this process, zlib's inflate (with its CRC-32) of the same data
// compressed by zlib at level 9.  MB/s are of decoded bytes (10^6 bytes per
// second).  The ratios compare each figure with the self-extractor's.
//
// Then, for each corpus file on its own (each kind of data: text, mixed,
// already compressed), the CPU time of vaveva -t -i beside that of
// libdeflate-gunzip > /dev/null on the file's gzip -9 form.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "pack/archive_writer.h"
#include "pack/encoder.h"
#include "process_timing.h"

namespace {

using Clock = std::chrono::steady_clock;

ByteVector read_file(const std::string& path) {
  ByteVector bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buffer[1 << 16];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

void write_file(const std::string& path, const ByteVector& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
  fclose(f);
}

void remove_tree(const std::string& path) {
  std::string command = "rm -rf '" + path + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", path.c_str());
}

// Writes the self-extracting file, the concatenated corpus and its gzip -9
// file.  Runs in a child process.
bool prepare(const std::string& corpus_dir, const std::vector<std::string>& names, const std::string& work,
             const std::string& sfx_path, const std::string& plain, const std::string& gz, bool report = true) {
  (void)work;
  ArchiveWriter writer;
  writer.add_main_header(main_header_fields("BENCH.VAK", "", dos_date_time(2026, 1, 1)));
  ByteVector all;
  for (const auto& name : names) {
    ByteVector content = read_file(corpus_dir + "/" + name);
    all.insert(all.end(), content.begin(), content.end());
    ArchiveEntry entry;
    entry.header.name = name;
    entry.header.method = 1;
    entry.header.time_stamp = dos_date_time(2026, 1, 1);
    entry.header.original_size = uint32_t(content.size());
    entry.header.file_crc = crc32_of_bytes(content);
    entry.data = pack::compress(content);
    writer.add_entry(entry);
  }
  writer.add_end_of_archive();
  ByteVector program = read_file(VAVEVA_PROGRAM);
  if (program.size() != VAVEVA_PAD_SIZE) {
    fprintf(stderr, "%s is not the padded release program\n", VAVEVA_PROGRAM);
    return false;
  }
  ByteVector sfx = program;
  sfx.insert(sfx.end(), writer.bytes().begin(), writer.bytes().end());
  write_file(sfx_path, sfx);
  chmod(sfx_path.c_str(), 0755);
  write_file(plain, all);
  if (system(("gzip -9 -k -f '" + plain + "'").c_str()) != 0) return false;
  if (report)
    printf("corpus: %zu files, %.2f MB; archive %.2f MB (method 1), gzip -9 %.2f MB\n", names.size(),
           double(all.size()) / 1e6, double(writer.size()) / 1e6, double(read_file(gz).size()) / 1e6);
  fflush(stdout);
  return true;
}

// Runs `work` in a forked child; true when it returned true.
bool in_child(const std::function<bool()>& work) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s CORPUS_DIR [REPEATS]\n", argv[0]);
    return 2;
  }
  std::string corpus_dir = argv[1];
  int repeats = argc > 2 ? atoi(argv[2]) : 5;

  std::vector<std::string> names;
  if (DIR* d = opendir(corpus_dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      struct stat st;
      if (stat((corpus_dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    fprintf(stderr, "no files in %s\n", corpus_dir.c_str());
    return 1;
  }

  char work_template[] = "/tmp/decode_bench.XXXXXX";
  std::string work = mkdtemp(work_template);
  std::string sfx_path = work + "/bench.sfx";
  std::string plain = work + "/corpus.bin";
  std::string gz = work + "/corpus.bin.gz";

  // The corpus is loaded and compressed in a child process, and zlib is
  // timed in another: the programs timed here are started from a parent that
  // stays small, so their peak memory is their own (Linux keeps the larger
  // of the parent's and the program's peak across fork and exec).
  if (!in_child([&] { return prepare(corpus_dir, names, work, sfx_path, plain, gz); })) return 1;
  uint64_t total_bytes = 0;
  for (const auto& name : names) {
    struct stat st;
    if (stat((corpus_dir + "/" + name).c_str(), &st) == 0) total_bytes += uint64_t(st.st_size);
  }
  double mb = double(total_bytes) / 1e6;

  struct Row {
    const char* name;
    Timing t;
  };
  std::vector<Row> rows;
  rows.push_back({"vaveva -t -i", best_of(repeats, [&] {
                    return run_once({sfx_path, "-t", "-i"}, work, "/dev/null");
                  })});
  std::string out_dir = work + "/out";
  rows.push_back({"vaveva -x -y -i", best_of(repeats, [&] {
                    remove_tree(out_dir);
                    mkdir(out_dir.c_str(), 0755);
                    return run_once({sfx_path, "-x", "-y", "-i"}, out_dir, "/dev/null");
                  })});
  rows.push_back({"gzip -d > /dev/null", best_of(repeats, [&] {
                    return run_once({"gzip", "-d", "-c", gz}, work, "/dev/null");
                  })});
  bool have_libdeflate = system("command -v libdeflate-gunzip > /dev/null 2>&1") == 0;
  if (have_libdeflate) {
    rows.push_back({"libdeflate-gunzip > /dev/null", best_of(repeats, [&] {
                      return run_once({"libdeflate-gunzip", "-c", gz}, work, "/dev/null");
                    })});
    std::string newfile = work + "/newfile";
    rows.push_back({"libdeflate-gunzip > newfile", best_of(repeats, [&] {
                      unlink(newfile.c_str());
                      return run_once({"libdeflate-gunzip", "-c", gz}, work, newfile);
                    })});
  }

  // zlib: each file compressed at level 9, then inflated with its CRC-32
  // computed as the self-extractor does; timed in a child process.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  Timing zlib_time;
  zlib_time.ok = in_child([&] {
    std::vector<ByteVector> files, zfiles;
    for (const auto& name : names) files.push_back(read_file(corpus_dir + "/" + name));
    for (const auto& f : files) {
      uLongf size = compressBound(uLong(f.size()));
      ByteVector z(size);
      compress2(z.data(), &size, f.data(), uLong(f.size()), 9);
      z.resize(size);
      zfiles.push_back(std::move(z));
    }
    Timing best = best_of(repeats, [&] {
      Timing t;
      ByteVector out;
      auto start = Clock::now();
      for (size_t i = 0; i < files.size(); i++) {
        out.resize(files[i].size());
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, zfiles[i].data(), uLong(zfiles[i].size())) != Z_OK ||
            crc32(0, out.data(), uInt(size)) != crc32(0, files[i].data(), uInt(files[i].size())))
          t.ok = false;
      }
      t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      t.cpu_seconds = t.seconds;
      return t;
    });
    return write(pipe_fds[1], &best.seconds, sizeof best.seconds) == sizeof best.seconds && best.ok;
  });
  if (read(pipe_fds[0], &zlib_time.seconds, sizeof zlib_time.seconds) != sizeof zlib_time.seconds)
    zlib_time.ok = false;
  zlib_time.max_rss_kib = 0;
  zlib_time.cpu_seconds = zlib_time.seconds;
  rows.push_back({"zlib inflate (in process)", zlib_time});

  // The extracted files must be the originals.
  for (const auto& name : names)
    if (read_file(out_dir + "/" + name) != read_file(corpus_dir + "/" + name))
      printf("MISMATCH in extracted %s\n", name.c_str());

  // Wall-clock figures suffer from whatever else the machine runs; the CPU
  // figures (user + system time of the process) much less.
  double base = mb / rows[0].t.seconds;
  double cpu_base = mb / rows[0].t.cpu_seconds;
  printf("%-30s %10s %8s %10s %8s %10s\n", "", "MB/s wall", "vs -t", "MB/s cpu", "vs -t", "peak KiB");
  for (const auto& row : rows) {
    if (!row.t.ok) {
      printf("%-30s failed\n", row.name);
      continue;
    }
    double speed = mb / row.t.seconds;
    double cpu_speed = mb / row.t.cpu_seconds;
    printf("%-30s %10.1f %8.2f %10.1f %8.2f", row.name, speed, speed / base, cpu_speed, cpu_speed / cpu_base);
    if (row.t.max_rss_kib > 0)
      printf(" %10ld\n", row.t.max_rss_kib);
    else
      printf(" %10s\n", "-");
  }
  // Each file on its own: the decoder's pace on each kind of data.
  if (have_libdeflate) {
    printf("\n%-30s %8s %12s %16s %8s\n", "each file (CPU)", "MB", "vaveva -t", "libdeflate > null", "ratio");
    for (const auto& name : names) {
      std::string one_dir = work + "/one";
      remove_tree(one_dir);
      mkdir(one_dir.c_str(), 0755);
      std::string one_sfx = one_dir + "/one.sfx", one_plain = one_dir + "/one.bin", one_gz = one_plain + ".gz";
      if (!in_child([&] { return prepare(corpus_dir, {name}, one_dir, one_sfx, one_plain, one_gz, false); })) return 1;
      struct stat st;
      if (stat(one_plain.c_str(), &st) != 0) return 1;
      double one_mb = double(st.st_size) / 1e6;
      Timing ours = best_of(repeats, [&] { return run_once({one_sfx, "-t", "-i"}, one_dir, "/dev/null"); });
      Timing theirs =
          best_of(repeats, [&] { return run_once({"libdeflate-gunzip", "-c", one_gz}, one_dir, "/dev/null"); });
      if (!ours.ok || !theirs.ok) {
        printf("%-30s failed\n", name.c_str());
        continue;
      }
      printf("%-30s %8.2f %7.1f MB/s %11.1f MB/s %8.2f\n", name.c_str(), one_mb, one_mb / ours.cpu_seconds,
             one_mb / theirs.cpu_seconds, theirs.cpu_seconds / ours.cpu_seconds);
    }
  }
  if (getenv("DECODE_BENCH_KEEP") != nullptr)
    printf("kept %s\n", work.c_str());
  else
    remove_tree(work);
  return 0;
}
