// Plays a 720x576 MPEG-2 .zrd through the engine on headless sinks and prints the time from Play
// to the first picture at the video sink and the CPU seconds spent per second played, beside the
// same two figures for playbin on the unscrambled file. Both are warmed up first (GStreamer loads
// its plugins once per process), then run in rounds that alternate which goes first; the figures
// are the medians of the rounds.
//
// Usage: bench_engine [work folder] [rounds] [seconds per play]
//        (defaults: a temporary folder, 5 rounds, 10 s; the material is made there when missing)

#include <gst/gst.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/gst_runtime.h"
#include "platform/media/test_probes.h"
#include "shared/container/zrd_writer.h"
#include "shared/engine/media_player.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace {

using zr::bench::Clock;
using zr::bench::Median;
// Read by both runners as the length of each play. main sets it from the third argument (at least
// 2) and lowers it to 2 only for the warm-up.
int playSeconds = 10;

// User plus system CPU time of the whole process, so GStreamer's streaming threads count too. The
// microsecond fields are summed before scaling: 1 s + 0 s + (200000 + 300000) µs gives 1.5.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A value of -1 means not measured. firstFrameMs stays -1 when no picture reached the sink, and
// both stay -1 when Play fails. The ratio lines in main skip such values.
struct Figures {
  double firstFrameMs = -1;
  double cpuPerSecond = -1;
};

void Print(const char* what, const Figures& f) {
  std::printf("%-28s first frame %8.1f ms   CPU %.3f s per s\n", what, f.firstFrameMs, f.cpuPerSecond);
}

Figures RunEngine(const std::filesystem::path& zrd) {
  std::atomic<bool> seen{false};
  Clock::time_point first{};
  media::ToneMeter meter;
  media::RecordingOwner owner;
  media::Renderers renderers = media::HeadlessWith(meter);
  // The tap can fire on a streaming thread. exchange returns the previous value, so only the first
  // picture records `first`.
  renderers.videoFrameTap = [&] {
    if (!seen.exchange(true)) first = Clock::now();
  };
  CMediaPlayer player;
  player.SetRenderers(renderers);
  player.SetOwnerWindow(&owner);
  const double cpu0 = CpuSeconds();
  const auto start = Clock::now();
  if (!player.Play(zrd.string(), 0, 0, 0, 10)) {
    std::fprintf(stderr, "the engine could not play %s\n", zrd.c_str());
    return {};
  }
  const auto played = Clock::now();
  // Subtracting the time Play itself took keeps the whole play near playSeconds. If Play took
  // longer, the negative duration makes sleep_for return at once.
  std::this_thread::sleep_for(std::chrono::seconds(playSeconds) - (played - start));
  // CPU and wall time are read before Close, so teardown is not charged to playback.
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  player.Close();
  Figures f;
  if (seen) f.firstFrameMs = std::chrono::duration<double, std::milli>(first - start).count();
  // CPU seconds per wall second: 3.0 s of CPU over a 10.0 s play gives 0.3.
  f.cpuPerSecond = cpu / wall;
  return f;
}

// Gives the same two figures for a bare playbin with fake sinks. A buffer probe on the video
// sink's pad stands in for the engine's frame tap.
Figures RunPlaybin(const std::filesystem::path& mpeg) {
  std::atomic<bool> seen{false};
  Clock::time_point first{};
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* video = gst_element_factory_make("fakevideosink", nullptr);
  GstElement* audio = gst_element_factory_make("fakeaudiosink", nullptr);
  gchar* uri = gst_filename_to_uri(mpeg.c_str(), nullptr);
  // The URI string is freed right after the call, because the property keeps its own copy.
  g_object_set(playbin, "uri", uri, "video-sink", video, "audio-sink", audio, nullptr);
  g_free(uri);
  // The pad reference taken here is dropped once the probe is attached; the probe stays on the
  // pad.
  GstPad* pad = gst_element_get_static_pad(video, "sink");
  struct Probe {
    std::atomic<bool>* seen;
    Clock::time_point* first;
  } probe{&seen, &first};
  gst_pad_add_probe(
      pad, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo*, gpointer data) {
        auto* p = static_cast<Probe*>(data);
        if (!p->seen->exchange(true)) *p->first = Clock::now();
        return GST_PAD_PROBE_OK;
      },
      &probe, nullptr);
  gst_object_unref(pad);
  const double cpu0 = CpuSeconds();
  const auto start = Clock::now();
  // set_state returns before prerolling, so the first-frame time includes the pipeline's start-up.
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  std::this_thread::sleep_for(std::chrono::seconds(playSeconds));
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  Figures f;
  if (seen) f.firstFrameMs = std::chrono::duration<double, std::milli>(first - start).count();
  f.cpuPerSecond = cpu / wall;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  media::EnsureGstreamer();
  const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "bench_engine";
  // A non-numeric argument makes atoi return 0, which max raises to 1 round.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (argc > 3) playSeconds = std::max(2, std::atoi(argv[3]));
  const auto mpeg = folder / "pal_25s.mpg";
  const auto zrd = folder / "pal_25s.zrd";
  // 25 s of a 720x576 test pattern with a 440 Hz tone, as 6 Mbit/s MPEG-2 video and MP2 audio in a
  // VOB program stream, made only when missing.
  const bool made = zr::fixtures::MakeFileOnce(mpeg, [](const std::filesystem::path& partial) {
    return zr::fixtures::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=25", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000:duration=25", "-c:v", "mpeg2video", "-b:v", "6M",
                                 "-c:a", "mp2", "-b:a", "192k", "-f", "vob", partial.string()});
  });
  if (!made) {
    std::fprintf(stderr, "ffmpeg could not make %s\n", mpeg.c_str());
    return 1;
  }
  const bool written = zr::fixtures::MakeFileOnce(zrd, [&](const std::filesystem::path& partial) {
    zr::container::ZrdWriteOptions options;
    // A fixed seed, so each run writes its .zrd the same way.
    options.seed = 11;
    return zr::container::WriteZrdFile(mpeg, partial, options).ok;
  });
  if (!written) {
    std::fprintf(stderr, "could not write %s\n", zrd.c_str());
    return 1;
  }
  std::printf("%d s of a 720x576 MPEG-2 program stream, headless sinks, %d rounds\n", playSeconds, rounds);
  // Warm-up: plugin loading and other first-use costs are paid here, by both.
  const int timed = playSeconds;
  // Warm-up plays last 2 s, and their figures are discarded.
  playSeconds = 2;
  RunEngine(zrd);
  RunPlaybin(mpeg);
  playSeconds = timed;

  std::vector<double> engineFirst, engineCpu, playbinFirst, playbinCpu;
  for (int round = 0; round < rounds; ++round) {
    Figures engine, plain;
    // Alternating the order keeps either player from always running second, after the other has
    // warmed caches.
    if (round % 2 == 0) {
      engine = RunEngine(zrd);
      plain = RunPlaybin(mpeg);
    } else {
      plain = RunPlaybin(mpeg);
      engine = RunEngine(zrd);
    }
    std::printf("round %d (%s first)\n", round + 1, round % 2 == 0 ? "engine" : "playbin");
    Print("  engine, .zrd", engine);
    Print("  playbin, unscrambled file", plain);
    engineFirst.push_back(engine.firstFrameMs);
    engineCpu.push_back(engine.cpuPerSecond);
    playbinFirst.push_back(plain.firstFrameMs);
    playbinCpu.push_back(plain.cpuPerSecond);
  }
  // A failed round adds -1 to these lists and so can pull a median down.
  const Figures engine{Median(engineFirst), Median(engineCpu)};
  const Figures plain{Median(playbinFirst), Median(playbinCpu)};
  std::printf("medians\n");
  Print("  engine, .zrd", engine);
  Print("  playbin, unscrambled file", plain);
  // Example: a 120 ms median against 100 ms prints 1.20.
  if (engine.firstFrameMs > 0 && plain.firstFrameMs > 0)
    std::printf("first frame ratio %.2f (goal: at most 1.50)\n", engine.firstFrameMs / plain.firstFrameMs);
  if (engine.cpuPerSecond > 0 && plain.cpuPerSecond > 0)
    std::printf("CPU ratio %.2f (goal: at most 1.10)\n", engine.cpuPerSecond / plain.cpuPerSecond);
  return 0;
}
