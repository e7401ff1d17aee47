// How fast the content production runs write their containers, each beside copying the same bytes
// with cp followed by sync of the copy (the writers flush their output to the disk too):
//   merge     a 200 MB AVI and two 20 MB WAV files through the merging page's run
//   scramble  a 200 MB MPEG-2 program stream through the scrambling page's run
//   compress  a 64-second 720x576 two-track MPEG-2 through the compression page's run, beside one
//             ffmpeg command making the same AVI (compression_bench.cpp)
// Each run is repeated three times; the medians and their ratio are printed. A figure, not a test:
// on a loaded machine the numbers vary.
//
//   bench_content [merge|scramble|compress|all] [work folder] [megabytes]
#include <QCoreApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "admin/content/production/merge_job.h"
#include "admin/content/production/production_run.h"
#include "admin/content/production/scramble_job.h"
#include "tools/bench_content/compression_bench.h"
#include "platform/db/connection.h"
#include "shared/db/ado_connection.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::admin;
using zr::bench::Clock;
using zr::bench::Median;

namespace {

constexpr int kRepeats = 3;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Writes a source and flushes it to the disk: sources still being written back when a run begins
// made the first run of a series the slow one. The writers end with an fsync, and on ext4 (data
// ordered) that waits for the other files' dirty data given blocks in the same journal
// transaction, so the first run paid for writing its sources as well.
bool WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0 && ok;
  return std::fclose(out) == 0 && ok;
}

int Run(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// cp of each source into `folder`, then sync of the copies; seconds.
double CopyAndSync(const std::vector<fs::path>& sources, const fs::path& folder) {
  const auto start = Clock::now();
  std::vector<std::string> sync = {"sync"};
  for (const fs::path& source : sources) {
    const fs::path copy = folder / source.filename();
    Run({"cp", source.string(), copy.string()});
    sync.push_back(copy.string());
  }
  Run(sync);
  return Seconds(start);
}

// The run of a page over the files of `source`, written into `target`; seconds, or -1.
double TimeRun(const fs::path& database, const fs::path& source, std::string_view extension,
               std::unique_ptr<CProductionJob> job) {
  CProductionFileList list;
  list.FillFileList(source, extension, nullptr);
  CAdoConnection sheet;
  CProductionRun run(list, sheet);
  run.SetConnectionMaker([&] {
    auto connection = std::make_unique<CAdoConnection>();
    connection->OpenAccess(database.u16string(), {});
    return connection;
  });
  const auto start = Clock::now();
  if (!run.Start(std::move(job)) || !run.WaitForWorker(3600 * 1000)) return -1;
  const double seconds = Seconds(start);
  for (const ProductionRow& row : list.Rows()) {
    if (row.itemData != 1) {
      std::fprintf(stderr, "%s: not written\n", row.path.c_str());
      return -1;
    }
  }
  return seconds;
}

void Report(const char* name, const std::vector<double>& runs, const std::vector<double>& copies, double goal) {
  const double run = Median(runs), copy = Median(copies);
  std::printf("%-9s run %.2f s (", name, run);
  for (double r : runs) std::printf(" %.2f", r);
  std::printf(" )  cp+sync %.2f s (", copy);
  for (double c : copies) std::printf(" %.2f", c);
  std::printf(" )  ratio %.2f  goal <= %.1f\n", copy > 0 ? run / copy : 0.0, goal);
}

// A 200 MB AVI (video and audio chunks, as an encoder interleaves them) and two WAV files.
void BenchMerge(const fs::path& work, const fs::path& database, std::size_t megabytes) {
  const fs::path source = work / "merge_source";
  fs::create_directories(source);
  std::vector<fixtures::AviChunk> chunks;
  std::size_t total = 0;
  for (std::uint32_t i = 0; total < megabytes << 20; ++i) {
    chunks.push_back({"00dc", fixtures::Pattern(60000 + i % 7 * 1000, i), 0});
    chunks.push_back({"01wb", fixtures::Pattern(4608, i + 1), 0});
    total += chunks[chunks.size() - 2].data.size() + 4608 + 16;
  }
  const fs::path avi = source / "song.avi";
  const fs::path wav1 = source / "song_1.wav", wav2 = source / "song_2.wav";
  if (!WriteBytes(avi, fixtures::BuildAvi(chunks).bytes) || !WriteBytes(wav1, fixtures::FakeWav(20 << 20, 1)) ||
      !WriteBytes(wav2, fixtures::FakeWav(20 << 20, 2))) {
    std::fprintf(stderr, "cannot write the merge sources in %s\n", source.c_str());
    return;
  }
  chunks.clear();
  std::vector<double> runs, copies;
  for (int i = 0; i < kRepeats; ++i) {
    const fs::path target = work / "merge_target";
    fs::remove_all(target);
    fs::create_directories(target);
    runs.push_back(TimeRun(database, source, "avi", std::make_unique<CMergeJob>(target)));
    // The run renamed its sources: give them their names back for the next round.
    for (const auto& name : {"song.avi", "song_1.wav", "song_2.wav"})
      fs::rename(source / (std::string("BQ_") + name), source / name);
    fs::remove_all(target);
    fs::create_directories(target);
    copies.push_back(CopyAndSync({avi, wav1, wav2}, target));
  }
  Report("merge", runs, copies, 1.5);
}

// A 200 MB MPEG-2 program stream: a pack header every 2,048 bytes, a sequence header now and then.
void BenchScramble(const fs::path& work, const fs::path& database, std::size_t megabytes) {
  const fs::path source = work / "scramble_source";
  fs::create_directories(source);
  std::vector<std::uint8_t> mpeg = fixtures::Pattern(megabytes << 20, 7);
  auto put = [&](std::size_t at, std::uint8_t code) {
    const std::uint8_t start[4] = {0, 0, 1, code};
    std::copy_n(start, 4, mpeg.begin() + std::ptrdiff_t(at));
  };
  for (std::size_t at = 0; at + 4 <= mpeg.size(); at += 2048) {
    put(at, 0xBA);
    if (at / 2048 % 16 == 0 && at + 1028 <= mpeg.size()) put(at + 1024, 0xB3);
  }
  const fs::path file = source / "song.mp2";
  if (!WriteBytes(file, mpeg)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return;
  }
  mpeg.clear();
  std::vector<double> runs, copies;
  for (int i = 0; i < kRepeats; ++i) {
    const fs::path target = work / "scramble_target";
    fs::remove_all(target);
    fs::create_directories(target);
    runs.push_back(TimeRun(database, source, "mp2", std::make_unique<CScrambleJob>(target)));
    fs::rename(source / "BD_song.mp2", file);
    fs::remove_all(target);
    fs::create_directories(target);
    copies.push_back(CopyAndSync({file}, target));
  }
  Report("scramble", runs, copies, 2.5);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string which = argc > 1 ? argv[1] : "all";
  const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / ("bench_content_" + std::to_string(::getpid()));
  const std::size_t megabytes = argc > 3 ? std::size_t(std::atol(argv[3])) : 200;
  fs::create_directories(work);
  const fs::path database = work / "bench.dat";
  fs::remove(database);
  if (!db::Connection::CreateFile(database, {})) {
    std::fprintf(stderr, "cannot create %s\n", database.c_str());
    return 1;
  }
  if (which == "merge" || which == "all") BenchMerge(work, database, megabytes);
  if (which == "scramble" || which == "all") BenchScramble(work, database, megabytes);
  if (which == "compress" || which == "all") CompressionBench(work);
  if (argc <= 2) fs::remove_all(work);
  return 0;
}
