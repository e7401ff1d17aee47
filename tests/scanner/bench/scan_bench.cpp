// Scan time of a song tree beside `find -type f` walking the same tree, three runs each.
//   scan_bench [files] [FOLDER]
// files: 20000 by default, 100 to a singer folder, names of several scripts and extensions. The
// tree is made in FOLDER (kept there, and used again by the next run with the same count) or in
// a temporary folder that is removed afterwards. The first walk of each side only warms the
// caches.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scanner/scan/ktv_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename Run>
std::vector<double> Runs(int rounds, Run run) {
  run();  // warm-up
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  return times;
}

// find's output goes to /dev/null, as the scan keeps its own.
bool Find(const fs::path& root) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execlp("find", "find", root.c_str(), "-type", "f", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Print(const char* what, const std::vector<double>& times) {
  std::printf("%-14s", what);
  for (double t : times) std::printf(" %8.1f ms", t);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int perSinger = 100;
  const bool keep = argc > 2;
  const fs::path root = keep ? fs::path(argv[2]) : fs::temp_directory_path() / ("zr_scan_bench_" + std::to_string(::getpid()));
  const fs::path made = root / ".made";
  int madeFiles = 0;
  if (keep) std::ifstream(made) >> madeFiles;
  if (madeFiles != files) {
    fs::remove_all(root);
    const char* names[] = {"月亮代表我的心", "Love Song", "甜蜜蜜(Live版)", "朋友", "Hello.World"};
    const char* extensions[] = {".mpg", ".avi", ".vob", ".mkv", ".txt"};
    for (int i = 0; i < files; ++i) {
      const fs::path singer = root / ("歌手" + std::to_string(i / perSinger));
      if (i % perSinger == 0) fs::create_directories(singer);
      std::ofstream(singer / (names[i % 5] + std::to_string(i) + extensions[(i / 5) % 5]));
    }
    std::ofstream(made) << files;
  }

  int songs = 0;
  const auto scan = Runs(3, [&] {
    zr::scanner::CKTVDir dir(root.string());
    dir.Scan();
    songs = dir.SongCount();
  });
  const auto find = Runs(3, [&] {
    if (!Find(root)) std::fputs("find failed\n", stderr);
  });
  std::printf("files %d, songs taken %d\n", files, songs);
  Print("CKTVDir scan", scan);
  Print("find -type f", find);
  std::vector<double> a = scan, b = find;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::printf("ratio of the medians %.2f (goal <= 1.5)\n", a[1] / b[1]);
  if (!keep) fs::remove_all(root);
  return 0;
}
