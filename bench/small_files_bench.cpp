// The cost per file: many small files extracted into an empty folder and
// over the same files already there, beside unzip of the same tree.
//
// usage: small_files_bench [FILES (5000)] [FOLDERS (50)] [REPEATS (7)]
//
// Makes a tree of FILES small text files (100 to 4000 bytes) spread over
// FOLDERS folders, packs it with build/vakpack into a self-extracting file
// and with zip -q -r into a zip file, then times whole processes, the runs
// of the two interleaved, and prints the median processor time (user +
// system) of each:
//   setup -x -y -i  into an empty folder        unzip -q  X.zip -d FOLDER
//   setup -x -y -i  over the files already there  unzip -qo X.zip -d FOLDER
// and the ratio.  The extracted trees are compared with the original.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "process_timing.h"

namespace {

namespace fs = std::filesystem;

void write_tree(const std::string& root, int files, int folders) {
  static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta ", "file ", "folder ", "entry ", "line\n"};
  std::mt19937 rng(42);
  for (int f = 0; f < folders; f++) fs::create_directories(root + "/dir" + std::to_string(f));
  for (int i = 0; i < files; i++) {
    std::string text;
    size_t size = 100 + rng() % 3900;
    while (text.size() < size) text += words[rng() % 8];
    std::ofstream(root + "/dir" + std::to_string(i % folders) + "/file" + std::to_string(i) + ".txt") << text;
  }
}

bool same_tree(const std::string& a, const std::string& b) {
  for (const auto& entry : fs::recursive_directory_iterator(a)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = fs::relative(entry.path(), a).string();
    std::ifstream x(entry.path(), std::ios::binary), y(b + "/" + relative, std::ios::binary);
    if (!y || !std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y), {}))
      return false;
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? atoi(argv[1]) : 5000;
  int folders = argc > 2 ? atoi(argv[2]) : 50;
  int repeats = argc > 3 ? atoi(argv[3]) : 7;

  char work_template[] = "/tmp/small_files_bench.XXXXXX";
  std::string work = mkdtemp(work_template);
  std::string tree = work + "/tree";
  write_tree(tree, files, folders);
  std::string sfx = work + "/setup.sfx", zip = work + "/tree.zip";
  if (run_once({VAKPACK_PROGRAM, "-q", "-o", sfx, "-C", tree, "."}, "", "/dev/null").ok == false ||
      system(("cd '" + tree + "' && zip -q -r '" + zip + "' .").c_str()) != 0) {
    fprintf(stderr, "cannot pack the tree\n");
    return 1;
  }
  printf("%d files in %d folders; load %s\n", files, folders, load_averages().c_str());

  std::string ours_dir = work + "/ours", theirs_dir = work + "/theirs";
  std::vector<double> ours_empty, theirs_empty, ours_over, theirs_over;
  for (int i = 0; i < repeats; i++) {
    fs::remove_all(ours_dir);
    fs::remove_all(theirs_dir);
    fs::create_directories(ours_dir);
    fs::create_directories(theirs_dir);
    ours_empty.push_back(run_once({sfx, "-x", "-y", "-i"}, ours_dir, "/dev/null").cpu_seconds);
    theirs_empty.push_back(run_once({"unzip", "-q", zip, "-d", theirs_dir}, "", "/dev/null").cpu_seconds);
    ours_over.push_back(run_once({sfx, "-x", "-y", "-i"}, ours_dir, "/dev/null").cpu_seconds);
    theirs_over.push_back(run_once({"unzip", "-qo", zip, "-d", theirs_dir}, "", "/dev/null").cpu_seconds);
  }
  if (!same_tree(tree, ours_dir) || !same_tree(tree, theirs_dir)) printf("MISMATCH in an extracted tree\n");

  printf("%-40s %12s %12s %8s\n", "median CPU seconds", "vaveva", "unzip", "ratio");
  printf("%-40s %12.4f %12.4f %8.2f\n", "-x -y -i into an empty folder", median(ours_empty), median(theirs_empty),
         median(ours_empty) / median(theirs_empty));
  printf("%-40s %12.4f %12.4f %8.2f\n", "-x -y -i over the files already there", median(ours_over),
         median(theirs_over), median(ours_over) / median(theirs_over));
  fs::remove_all(work);
  return 0;
}
