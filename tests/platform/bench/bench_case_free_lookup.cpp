// Case-free lookups in one big song folder beside plain stat calls on the exact names.
//   bench_case_free_lookup [files] [checks]   (defaults 20000 and 100000)
// The folder is made in the temporary folder, left two seconds so that its listing may be kept
// (a folder changed within the file system's timestamp step is listed again), and removed.
// Three rounds; each line gives the median with the three rounds after it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/program_folder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Upper(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

struct Rounds {
  double times[3];
  double Median() const {
    double sorted[3] = {times[0], times[1], times[2]};
    std::sort(sorted, sorted + 3);
    return sorted[1];
  }
};

template <typename Check>
Rounds Measure(const std::vector<std::string>& paths, int checks, Check check, int& hits) {
  Rounds rounds{};
  for (double& time : rounds.times) {
    hits = 0;
    const auto start = Clock::now();
    for (int i = 0; i < checks; ++i) hits += check(paths[static_cast<std::size_t>(i) % paths.size()]) ? 1 : 0;
    time = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  return rounds;
}

void Print(const char* what, const Rounds& r, int hits, const Rounds* reference) {
  std::printf("%-44s %9.1f ms  (%7.1f %7.1f %7.1f)  found %6d", what, r.Median(), r.times[0], r.times[1], r.times[2],
              hits);
  if (reference != nullptr) std::printf("  %.2fx stat", r.Median() / reference->Median());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int checks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  const fs::path root = fs::temp_directory_path() / ("zr_lookup_bench_" + std::to_string(::getpid()));
  const fs::path folder = root / "Song";
  fs::remove_all(root);
  fs::create_directories(folder);
  std::vector<std::string> exact, variants, absent;
  for (int i = 0; i < files; ++i) {
    const std::string name = "song " + std::to_string(900000 + i) + (i % 2 ? ".zrv" : ".mpg");
    std::ofstream(folder / name);
    exact.push_back((folder / name).string());
    variants.push_back((folder / Upper(name)).string());
    absent.push_back((folder / ("absent " + std::to_string(i) + ".zrd")).string());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));

  int hits = 0;
  struct stat status {};
  const Rounds stats = Measure(exact, checks, [&](const std::string& p) { return ::stat(p.c_str(), &status) == 0; }, hits);
  std::printf("folder of %d files, %d checks per round\n", files, checks);
  Print("stat, exact names", stats, hits, nullptr);
  const auto lookUp = [](const std::string& p) { return zr::system::LookUpIgnoringCase(p).Found(); };
  const Rounds exactLookups = Measure(exact, checks, lookUp, hits);
  Print("LookUpIgnoringCase, exact names", exactLookups, hits, &stats);
  const Rounds variantLookups = Measure(variants, checks, lookUp, hits);
  Print("LookUpIgnoringCase, names in other case", variantLookups, hits, &stats);
  const Rounds absentLookups = Measure(absent, checks, lookUp, hits);
  Print("LookUpIgnoringCase, absent names", absentLookups, hits, &stats);
  fs::remove_all(root);
  return 0;
}
