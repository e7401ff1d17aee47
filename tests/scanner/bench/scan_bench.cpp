// Scan time of a 20,000-file song tree beside `find` walking the same tree.
//   scan_bench [files]   (default 20000; the tree is made in the temporary folder and removed)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scanner/scan/ktv_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename Run>
double Best(int rounds, Run run) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, Milliseconds(Clock::now() - start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int perSinger = 100;
  const fs::path root = fs::temp_directory_path() / ("zr_scan_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const char* names[] = {"月亮代表我的心", "Love Song", "甜蜜蜜(Live版)", "朋友", "Hello.World"};
  const char* extensions[] = {".mpg", ".avi", ".vob", ".mkv", ".txt"};
  for (int i = 0; i < files; ++i) {
    const fs::path singer = root / ("歌手" + std::to_string(i / perSinger));
    if (i % perSinger == 0) fs::create_directories(singer);
    std::ofstream(singer / (names[i % 5] + std::to_string(i) + extensions[(i / 5) % 5]));
  }

  int songs = 0;
  const double scan = Best(5, [&] {
    zr::scanner::CKTVDir dir(root.string());
    dir.Scan();
    songs = dir.SongCount();
  });
  const std::string command = "find '" + root.string() + "' -type f > /dev/null";
  const double find = Best(5, [&] {
    if (std::system(command.c_str()) != 0) std::fputs("find failed\n", stderr);
  });
  std::printf("files %d, songs taken %d\n", files, songs);
  std::printf("CKTVDir scan  %8.1f ms (best of 5)\n", scan);
  std::printf("find -type f  %8.1f ms (best of 5)\n", find);
  fs::remove_all(root);
  return 0;
}
