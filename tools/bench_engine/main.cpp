// Plays a 720x576 MPEG-2 .zrd for 20 s through the engine on headless sinks and prints the time
// from Play to the first picture at the video sink and the CPU seconds spent per second played;
// then the same two figures for playbin on the unscrambled file, for comparison.
//
// Usage: bench_engine [work folder]   (the material is made there with ffmpeg when missing)

#include <gst/gst.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/media/gst_runtime.h"
#include "platform/media/test_probes.h"
#include "shared/container/zrd_writer.h"
#include "shared/engine/media_player.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPlaySeconds = 20;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
  std::this_thread::sleep_for(std::chrono::seconds(kPlaySeconds) - (played - start));
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  player.Close();
  Figures f;
  if (seen) f.firstFrameMs = std::chrono::duration<double, std::milli>(first - start).count();
  f.cpuPerSecond = cpu / wall;
  return f;
}

Figures RunPlaybin(const std::filesystem::path& mpeg) {
  std::atomic<bool> seen{false};
  Clock::time_point first{};
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* video = gst_element_factory_make("fakevideosink", nullptr);
  GstElement* audio = gst_element_factory_make("fakeaudiosink", nullptr);
  gchar* uri = gst_filename_to_uri(mpeg.c_str(), nullptr);
  g_object_set(playbin, "uri", uri, "video-sink", video, "audio-sink", audio, nullptr);
  g_free(uri);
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
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  std::this_thread::sleep_for(std::chrono::seconds(kPlaySeconds));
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
  std::filesystem::create_directories(folder);
  const auto mpeg = folder / "pal_25s.mpg";
  const auto zrd = folder / "pal_25s.zrd";
  if (!std::filesystem::exists(mpeg)) {
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=25 "
                             "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=25 -c:v mpeg2video -b:v 6M "
                             "-c:a mp2 -b:a 192k -f vob '" + mpeg.string() + "'";
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "ffmpeg could not make %s\n", mpeg.c_str());
      return 1;
    }
  }
  if (!std::filesystem::exists(zrd) && !zr::container::WriteZrdFile(mpeg, zrd).ok) {
    std::fprintf(stderr, "could not write %s\n", zrd.c_str());
    return 1;
  }
  std::printf("%d s of a 720x576 MPEG-2 program stream, headless sinks\n", kPlaySeconds);
  const Figures engine = RunEngine(zrd);
  Print("engine, .zrd", engine);
  const Figures plain = RunPlaybin(mpeg);
  Print("playbin, unscrambled file", plain);
  if (engine.cpuPerSecond > 0 && plain.cpuPerSecond > 0)
    std::printf("CPU ratio %.2f (goal: at most 1.20)\n", engine.cpuPerSecond / plain.cpuPerSecond);
  return 0;
}
