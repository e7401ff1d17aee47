// Decoding a 200-frame 640 x 480 animation made by ffmpeg: the splitter's reader, the reader with
// the compositor, and giflib on the same file. Then the whole split into 24-bit bitmaps beside
// `ffmpeg -threads 1` writing the same bitmaps (its time includes starting the program, some
// 50 ms), each into an emptied folder, three runs each.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "framecut/app/splitter.h"
#include "framecut/compose/bmp.h"
#include "framecut/gif/gif.h"

namespace {

// Runs ffmpeg at most once per process, because the file is held in a function-local static. A GIF
// already in the temp folder from an earlier run is reused. ffmpeg writes to a .tmp.gif that mv
// renames only on success, so a run cut short never leaves a partial file at the path the exists
// check would accept.
const std::filesystem::path& Animation() {
  static const std::filesystem::path file = [] {
    const auto path = std::filesystem::temp_directory_path() / "framecut-bench-640x480x200.gif";
    if (!std::filesystem::exists(path)) {
      const std::string command =
          "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
          "-i testsrc=size=640x480:rate=25:duration=8 "
          "-vf \"split[a][b];[a]palettegen[p];[b][p]paletteuse\" '" + path.string() + ".tmp.gif' && mv '" +
          path.string() + ".tmp.gif' '" + path.string() + "'";
      // A throw here leaves the static uninitialised, so the next call to Animation tries ffmpeg
      // again.
      if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not make the animation");
    }
    return path;
  }();
  return file;
}

void FramecutDecode(benchmark::State& state) {
  Animation();  // made once, outside the timing
  int frames = 0;
  for (auto _ : state) {
    zr::framecut::cGIF reader;
    reader.Init(Animation());
    // Reset on each pass so the counter reports one decode's frame count rather than a sum over
    // iterations.
    frames = 0;
    while (reader.MoveNext()) ++frames;
    // Keeps the decoded bits observable so the decoding loop cannot be optimised away.
    benchmark::DoNotOptimize(reader.Bits().data());
  }
  state.counters["frames"] = frames;
}

void FramecutCompose(benchmark::State& state) {
  Animation();  // made once, outside the timing
  int frames = 0;
  for (auto _ : state) {
    zr::framecut::cGIF reader;
    reader.Init(Animation());
    zr::framecut::cBMP bmp;
    bmp.UseSingleColor = true;
    // bmp composes frames from the reader, so reader.Init must come before bmp.Init, and MoveNext
    // only after both.
    bmp.Init(reader);
    frames = 0;
    while (bmp.MoveNext()) {
      benchmark::DoNotOptimize(bmp.Image().Pixels().data());
      ++frames;
    }
  }
  state.counters["frames"] = frames;
}

void GiflibDecode(benchmark::State& state) {
  Animation();  // made once, outside the timing
  int frames = 0;
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(Animation().c_str(), &error);
    // SkipWithError only marks the run; the break is what leaves the timed loop.
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
      state.SkipWithError("giflib could not read the animation");
      break;
    }
    // ImageCount is filled by DGifSlurp, which has already decoded every image into SavedImages.
    frames = gif->ImageCount;
    benchmark::DoNotOptimize(gif->SavedImages);
    // Frees the slurped images on each pass, so memory does not build up across iterations.
    DGifCloseFile(gif, &error);
  }
  state.counters["frames"] = frames;
}

// The frames list of a 4,000-frame split, written into a fresh folder each time.
void FramesList4000(benchmark::State& state) {
  // The process id in the name keeps concurrent runs from sharing a folder.
  const auto folder = std::filesystem::temp_directory_path() / ("framecut-bench-list-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string out = folder.string() + "/";
  for (auto _ : state) {
    // An existing longer list keeps its extra keys when written over, as the splitter tests show,
    // so it is removed first and every pass writes a fresh file.
    std::filesystem::remove(folder / "frameslist.fcf");
    if (!zr::framecut::WriteFramesList(out, out + "frameslist.fcf", 4000)) {
      state.SkipWithError("the frames list could not be written");
      break;
    }
  }
  std::filesystem::remove_all(folder);
}

std::filesystem::path SplitFolder(const char* name) {
  const auto folder = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
  // Clears anything left by an earlier run with the same name, so the first split starts in an
  // empty folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

void FramecutSplit(benchmark::State& state) {
  Animation();  // made once, outside the timing
  const auto folder = SplitFolder("framecut-bench-split-");
  int saved = 0;
  for (auto _ : state) {
    zr::framecut::cGIF reader;
    reader.Init(Animation());
    const auto outcome = zr::framecut::SplitFrames(reader, {.output_folder = folder.string() + "/"});
    if (!outcome.ok) {
      state.SkipWithError("the split failed");
      break;
    }
    saved = outcome.frames_saved;
    // Deleting 200 bitmaps is kept out of the timing; each run must still start from an empty
    // folder.
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.ResumeTiming();
  }
  state.counters["frames"] = saved;
  std::filesystem::remove_all(folder);
}

// Forks and execs argv with a PATH search. A failed exec ends the child with _exit(127), which
// skips the parent's exit handlers and buffered output. Returns the exit status, or -1 when the
// child did not exit normally, for example when it was killed by a signal.
int RunProgram(std::vector<std::string> argv) {
  std::vector<char*> args;
  // The pointers refer into argv's strings, which stay alive until the child has been waited for.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double ChildrenCpuMs() {
  // RUSAGE_CHILDREN counts only children that have ended and been waited for, so the difference
  // taken across the loop is ffmpeg's own CPU time.
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Its CPU time is the child's: the "child_cpu_ms" counter.
void FfmpegBitmaps(benchmark::State& state) {
  Animation();  // made once, outside the timing
  const auto folder = SplitFolder("framecut-bench-ffmpeg-");
  const double cpuBefore = ChildrenCpuMs();
  for (auto _ : state) {
    if (RunProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i",
                    Animation().string(), "-filter_threads", "1", "-threads", "1", "-pix_fmt", "bgr24",
                    (folder / "IMG%05d.bmp").string()}) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.ResumeTiming();
  }
  // kAvgIterations divides by the iteration count; with Iterations(1) this is the CPU time of one
  // ffmpeg run.
  state.counters["child_cpu_ms"] = benchmark::Counter(ChildrenCpuMs() - cpuBefore, benchmark::Counter::kAvgIterations);
  std::filesystem::remove_all(folder);
}

}  // namespace

// Real time is used because ffmpeg's work runs in a child process, which this process's CPU timer
// does not see. Each repetition is a single whole split.
BENCHMARK(FramecutSplit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(FfmpegBitmaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(FramesList4000)->Unit(benchmark::kMillisecond);
BENCHMARK(FramecutDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(FramecutCompose)->Unit(benchmark::kMillisecond);
BENCHMARK(GiflibDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
