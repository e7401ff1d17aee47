// The compression run of the compression page (probe, track-2 and main encoder runs, the
// container) on a 64-second 720x576 two-track MPEG-2 source, beside one ffmpeg command that makes
// the same AVI (xvid at 950 kbit/s, 480x360, both tracks as 128 kbit/s MP3).
#include "tools/bench_content/compression_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "admin/content/production/compression_run.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed wall time in seconds as a double, read from the steady clock.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool MakeSource(const fs::path& source) {
  // An existing source file is reused without checking it, so only the first call pays for ffmpeg.
  if (fs::exists(source)) return true;
  return zr::fixtures::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=64",
                               "-f", "lavfi", "-i", "sine=frequency=440:duration=64:sample_rate=48000",
                               "-f", "lavfi", "-i", "sine=frequency=880:duration=64:sample_rate=48000",
                               "-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg2video", "-b:v", "6000k",
                               "-c:a", "mp2", "-b:a", "192k", "-f", "mpeg", source.string()});
}

// One row through the page's run; seconds, or -1 when the row did not end in a container.
double PageRun(const fs::path& source, const fs::path& target) {
  // The target is cleared in each round, and the source is copied in as the row's file, so every
  // run starts from the same state.
  fs::remove_all(target);
  fs::create_directories(target);
  const fs::path row = target / "src" / "A0000001.mpg";
  fs::create_directories(row.parent_path());
  fs::copy_file(source, row);
  bool done = false;
  std::u16string status;
  zr::production::CompressionRunHooks hooks;
  // A single row, 0: setRowDone is the only thing that sets `done`, and `done` decides the result,
  // whatever status text arrives.
  hooks.rowCount = [] { return 1; };
  hooks.sourcePath = [&](int) { return row; };
  hooks.rowDone = [&](int) { return done; };
  hooks.setRowDone = [&](int) { done = true; };
  hooks.setStatus = [&](int, const std::u16string& text) { status = text; };
  // Every source maps to the same .zrv file in the target folder.
  hooks.targetPath = [&](const fs::path&) { return target / "A0000001.zrv"; };
  zr::production::CompressionRunSettings settings;
  settings.targetFolder = target;
  settings.encoder = ZR_ENCODER_PROGRAM;
  zr::production::CompressionRun run(settings, std::move(hooks), [] { return true; });
  const auto start = Clock::now();
  // Only Run is timed; clearing the folder and copying the source happen before the clock starts.
  run.Run(0);
  const double seconds = SecondsSince(start);
  return done ? seconds : -1;
}

double OneCommand(const fs::path& source, const fs::path& target) {
  fs::create_directories(target);
  const auto start = Clock::now();
  // The output keeps the first video track and both audio tracks. The measured time includes
  // starting the ffmpeg process.
  const bool ok = zr::fixtures::Ffmpeg({"-i", source.string(), "-map", "0:v:0", "-map", "0:a:0", "-map", "0:a:1",
                                        "-vf", "scale=480:360", "-c:v", "libxvid", "-vtag", "XVID", "-b:v", "950k",
                                        "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "48000", "-ac", "2",
                                        "-f", "avi", (target / "same.avi").string()});
  return ok ? SecondsSince(start) : -1;
}

}  // namespace

// Returns 1 as soon as the source cannot be made or any run fails, leaving the output folders in
// place. After three good rounds it prints the ratio of the median page time to the median command
// time, removes both output folders and keeps the source for reuse.
int CompressionBench(const fs::path& work) {
  fs::create_directories(work);
  const fs::path source = work / "compress_source_720x576_64s.mpg";
  if (!MakeSource(source)) {
    std::fprintf(stderr, "cannot make the source with ffmpeg\n");
    return 1;
  }
  std::vector<double> page, command;
  // The page run and the command alternate within each round, so any slowdown while the bench is
  // running affects both.
  for (int i = 0; i < 3; ++i) {
    const double p = PageRun(source, work / "compress_page");
    const double c = OneCommand(source, work / "compress_command");
    if (p < 0 || c < 0) {
      std::fprintf(stderr, "compression run failed (page %.2f, command %.2f)\n", p, c);
      return 1;
    }
    std::printf("compress run %d: page %.2f s, one ffmpeg command %.2f s\n", i + 1, p, c);
    page.push_back(p);
    command.push_back(c);
  }
  const double ratio = zr::bench::Median(page) / zr::bench::Median(command);
  std::printf("compress median: page %.2f s, one ffmpeg command %.2f s, ratio %.2f (goal <= 1.2)\n",
              zr::bench::Median(page), zr::bench::Median(command), ratio);
  fs::remove_all(work / "compress_page");
  fs::remove_all(work / "compress_command");
  return 0;
}
