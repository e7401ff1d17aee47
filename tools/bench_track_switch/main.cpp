// Times a vocal/backing switch from the SwitchTrack call to the other tone dominating the audio
// that reaches the sink, for each means the engine switches by: a container's own track, the
// splitter's stream (both .zrd kinds and a plain MPEG-2 file) and the speaker map of one stereo
// track; beside it playbin switching "current-audio" on the same plain MPEG-2 file. Each buffer is
// judged as it enters the sink and counted as heard when its last sample has played (headless
// sinks keep clock time).
//
// Usage: bench_track_switch [rounds]   (default 3; the material is the build tree's test media)

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/gst_runtime.h"
#include "platform/media/test_probes.h"
#include "shared/engine/media_player.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace {

using zr::bench::Clock;
using zr::bench::Median;
using namespace std::chrono_literals;
// Four switches per song alternate other, first, other, first tone; each song yields one figure,
// the median of its switch times.
constexpr int kSwitchesPerSong = 4;

// The tone of each buffer that enters the sink, with the time its last sample is played.
class SwitchListener {
 public:
  // Only the first channel of each frame is judged: with 2 channels, samples 0, 2, 4… are taken.
  void Hear(std::span<const float> samples, int channels, int rate) {
    if (channels < 1 || rate <= 0) return;
    std::vector<float> left;
    left.reserve(samples.size() / channels);
    for (std::size_t i = 0; i < samples.size(); i += channels) left.push_back(samples[i]);
    // Buffers under 256 frames are dropped without touching the last tone or time, so a short
    // buffer can neither confirm nor undo a switch.
    if (left.size() < 256) return;
    const int tone = media::DominantTone(left, rate);
    // The heard time is entry time plus the buffer's length: 1024 frames at 48000 Hz add about
    // 21.3 ms, the moment its last sample has played.
    const auto played = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(double(left.size()) / rate));
    {
      std::lock_guard lock(mutex_);
      tone_ = tone;
      heardAt_ = played;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    changed_.notify_all();
  }

  /// Waits until a buffer that entered after `since` carries `tone`; the time it was heard.
  std::optional<Clock::time_point> WaitFor(int tone, Clock::time_point since, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate compares the time the buffer's last sample plays, not when it entered; a
    // buffer that entered just before `since` but ends after it still counts.
    const bool got = changed_.wait_for(lock, limit, [&] { return tone_ == tone && heardAt_ > since; });
    if (!got) return std::nullopt;
    return heardAt_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int tone_ = 0;
  Clock::time_point heardAt_{};
};

// Switches back and forth and returns the milliseconds of each switch.
template <typename Switch>
std::vector<double> TimeSwitches(SwitchListener& listener, int firstTone, int otherTone, Switch doSwitch,
                                 std::chrono::milliseconds limit) {
  std::vector<double> times;
  // Up to 10 s is allowed for playback to start before any switch is timed; on failure the vector
  // comes back empty.
  if (!listener.WaitFor(firstTone, Clock::now(), 10s)) {
    std::fprintf(stderr, "  the first tone (%d Hz) was never heard\n", firstTone);
    return times;
  }
  // A 300 ms pause lets the current tone settle at the sink before the next timed switch.
  std::this_thread::sleep_for(300ms);
  int want = otherTone;
  for (int i = 0; i < kSwitchesPerSong; ++i) {
    const auto start = Clock::now();
    doSwitch(i);
    const auto heard = listener.WaitFor(want, start, limit);
    // A missed switch ends this song's series; the times already measured are kept.
    if (!heard) {
      std::fprintf(stderr, "  switch %d: %d Hz not heard within %lld ms\n", i, want, static_cast<long long>(limit.count()));
      break;
    }
    // The figure runs from just before the switch call to the play-out time of the first matching
    // buffer, so it includes that buffer's own length.
    times.push_back(std::chrono::duration<double, std::milli>(*heard - start).count());
    want = want == firstTone ? otherTone : firstTone;
    std::this_thread::sleep_for(300ms);
  }
  return times;
}

// Headless output with an audio tap: every buffer the engine delivers is passed to the listener.
std::vector<double> EngineSwitches(const std::filesystem::path& song) {
  SwitchListener listener;
  media::Renderers renderers;
  renderers.output = media::Renderers::Output::Headless;
  renderers.audioTap = [&](std::span<const float> samples, int channels, int rate) { listener.Hear(samples, channels, rate); };
  media::RecordingOwner owner;
  CMediaPlayer player;
  player.SetRenderers(renderers);
  player.SetOwnerWindow(&owner);
  player.SetTrackPreference(1, 0);
  if (!player.Play(song.string(), 0, 0, 0, 10)) {
    std::fprintf(stderr, "  the engine could not play %s\n", song.c_str());
    return {};
  }
  auto times = TimeSwitches(listener, zr::fixtures::kTrack1Tone, zr::fixtures::kTrack2Tone,
                            [&](int i) { player.SwitchTrack(i % 2 == 0 ? 2 : 1); }, 3s);
  player.Close();
  return times;
}

// The audio bin converts to interleaved 32-bit floats before a fake sink, so the probe can read
// the samples as floats.
std::vector<double> PlaybinSwitches(const std::filesystem::path& mpeg) {
  SwitchListener listener;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* video = gst_element_factory_make("fakevideosink", nullptr);
  GError* error = nullptr;
  GstElement* audio = gst_parse_bin_from_description(
      "audioconvert ! audio/x-raw,format=F32LE,layout=interleaved ! fakeaudiosink name=sink", TRUE, &error);
  if (!playbin || !video || !audio) {
    std::fprintf(stderr, "  playbin could not be made\n");
    if (error) g_error_free(error);
    return {};
  }
  gchar* uri = gst_filename_to_uri(mpeg.c_str(), nullptr);
  g_object_set(playbin, "uri", uri, "video-sink", video, "audio-sink", audio, nullptr);
  g_free(uri);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(audio), "sink");
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  // Caps are read for every buffer; with no current caps, channels stays 0 and the buffer is
  // skipped.
  gst_pad_add_probe(
      pad, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        int channels = 0, rate = 0;
        if (caps) {
          GstStructure* s = gst_caps_get_structure(caps, 0);
          gst_structure_get_int(s, "channels", &channels);
          gst_structure_get_int(s, "rate", &rate);
          gst_caps_unref(caps);
        }
        GstMapInfo map;
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (channels > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
          static_cast<SwitchListener*>(data)->Hear(
              std::span<const float>(reinterpret_cast<const float*>(map.data), map.size / sizeof(float)), channels, rate);
          gst_buffer_unmap(buffer, &map);
        }
        return GST_PAD_PROBE_OK;
      },
      &listener, nullptr);
  // Only the references the getters returned are dropped; the probe stays on the pad inside the
  // bin.
  gst_object_unref(pad);
  gst_object_unref(sink);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  auto times = TimeSwitches(listener, zr::fixtures::kTrack1Tone, zr::fixtures::kTrack2Tone,
                            [&](int i) { g_object_set(playbin, "current-audio", i % 2 == 0 ? 1 : 0, nullptr); }, 5s);
  // Stopping the pipeline here ends the probe callbacks before `listener`, which they point to,
  // goes out of scope.
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  return times;
}

}  // namespace

// Rounds default to 3 and are never below 1; a non-number argument also becomes 1.
int main(int argc, char** argv) {
  media::EnsureGstreamer();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const zr::fixtures::EngineMediaSet& media = zr::fixtures::EngineMedia();
  if (!media.ok) {
    std::fprintf(stderr, "the test media could not be made (is ffmpeg installed?)\n");
    return 1;
  }
  struct Means {
    const char* what;
    std::filesystem::path song;
  };
  const Means means[] = {
      {"container track (.zrv)", media.zrv},
      {"splitter stream (ZRD001)", media.zrdTwoAudio},
      {"splitter stream (ZRD002)", media.zrd2TwoAudio},
      {"splitter stream (MPEG-2)", media.mpeg2TwoAudio},
      {"speaker map (one stereo)", media.zrvOneStereoTrack},
  };
  // Warm-up: plugin loading and first-use costs are paid before anything is timed.
  EngineSwitches(media.mpeg2TwoAudio);
  PlaybinSwitches(media.mpeg2TwoAudio);

  std::printf("switch to the other tone heard at the sink, median of %d switches per round, ms\n", kSwitchesPerSong);
  // One median per round for each means; the final figure is the median of those medians.
  std::vector<std::vector<double>> perMeans(std::size(means));
  std::vector<double> playbin;
  for (int round = 0; round < rounds; ++round) {
    std::printf("round %d:", round + 1);
    for (std::size_t m = 0; m < std::size(means); ++m) {
      const double median = Median(EngineSwitches(means[m].song));
      perMeans[m].push_back(median);
      std::printf(" %7.1f", median);
      // Flushed so each song's figure appears as soon as it is measured.
      std::fflush(stdout);
    }
    const double reference = Median(PlaybinSwitches(media.mpeg2TwoAudio));
    playbin.push_back(reference);
    std::printf("   playbin %7.1f\n", reference);
  }
  const double reference = Median(playbin);
  std::printf("\n%-28s %10s %12s\n", "means", "median ms", "of playbin");
  for (std::size_t m = 0; m < std::size(means); ++m) {
    const double median = Median(perMeans[m]);
    // When the playbin figure is not above zero, the ratio prints as -1 rather than dividing by
    // it.
    std::printf("%-28s %10.1f %11.3fx\n", means[m].what, median, reference > 0 ? median / reference : -1.0);
  }
  std::printf("%-28s %10.1f\n", "playbin current-audio", reference);
  std::printf("goal: every means under 50 ms and under 0.2x of playbin\n");
  return 0;
}
