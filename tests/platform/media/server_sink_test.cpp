// Our sound-server output on a private PulseAudio daemon with a null sink, as a venue PC runs it:
// the automatic audio sink picks it when a server answers; quick pauses, jumps and stops under
// load leave the server holding a small queue of ours, the tone now played is what the room (the
// sink's monitor) hears, and the position runs and stands as it should; a server that goes away
// mid-song is reported and the pipeline still comes down.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/media/gst_runtime.h"
#include "platform/media/server_sink_element.h"
#include "platform/media/test_probes.h"
#include "tests/shared/fixtures/bounded_call.h"
#include "tests/shared/fixtures/cpu_load.h"
#include "tests/shared/fixtures/pactl_probe.h"
#include "tests/shared/fixtures/sound_server.h"

using namespace std::chrono_literals;
using zr::fixtures::Bounded;

namespace {

// A state change or a jump on a loaded machine.
constexpr auto kCallLimit = 20s;

// A sine tone into our sink; the tone is changed while it plays.
class TonePipeline {
 public:
  explicit TonePipeline(const char* sink = media::kServerSinkFactory) {
    media::EnsureGstreamer();
    const std::string description =
        "audiotestsrc name=src wave=sine freq=440 volume=0.4 ! audio/x-raw,format=F32LE,rate=48000,channels=2 ! " +
        std::string(sink) + " name=out";
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    if (pipeline_) gst_object_ref_sink(pipeline_);
  }
  ~TonePipeline() {
    if (pipeline_) {
      Bounded("taking the pipeline down", [&] { gst_element_set_state(pipeline_, GST_STATE_NULL); }, kCallLimit);
      gst_object_unref(pipeline_);
    }
  }
  TonePipeline(const TonePipeline&) = delete;
  TonePipeline& operator=(const TonePipeline&) = delete;

  GstElement* Get() const { return pipeline_; }
  GstStateChangeReturn Set(GstState state) {
    return Bounded("changing state", [&] { return gst_element_set_state(pipeline_, state); }, kCallLimit);
  }
  // Sets `state` and waits until the pipeline is there.
  bool Reach(GstState state) {
    if (Set(state) == GST_STATE_CHANGE_FAILURE) return false;
    return Bounded("settling", [&] {
             return gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND);
           }, kCallLimit) == GST_STATE_CHANGE_SUCCESS;
  }
  void JumpTo(double seconds) {
    Bounded("jumping", [&] {
      gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                              gint64(seconds * GST_SECOND));
    }, kCallLimit);
  }
  void SetTone(int hertz) {
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
    g_object_set(source, "freq", double(hertz), nullptr);
    gst_object_unref(source);
  }
  std::optional<double> Position() const {
    gint64 at = 0;
    if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at)) return std::nullopt;
    return double(at) / GST_SECOND;
  }

 private:
  GstElement* pipeline_ = nullptr;
};

// What the server says of this process's playback streams.
std::string OurStreams() {
  const auto streams = zr::fixtures::StreamsOf(::getpid());
  if (!streams) return "pactl failed";
  std::string text;
  for (const std::string& stream : *streams) text += stream;
  return text.empty() ? "no stream of ours" : text;
}

// Each of this process's playback streams holds at most `most` microseconds on the server.
bool ServerHoldsLittle(unsigned long long most) {
  const auto streams = zr::fixtures::StreamsOf(::getpid());
  if (!streams || streams->empty()) return false;
  for (const std::string& stream : *streams) {
    const auto latency = zr::fixtures::BufferLatency(stream);
    if (!latency || *latency > most) return false;
  }
  return true;
}

// Sets PULSE_SERVER and its files for this process while it lives, then puts back what was there.
class ServerForThisProcess {
 public:
  explicit ServerForThisProcess(const zr::fixtures::PrivateSoundServer& server) {
    Save();
    server.UseForThisProcess();
  }
  explicit ServerForThisProcess(const std::string& address) {
    Save();
    ::setenv("PULSE_SERVER", address.c_str(), 1);
  }
  ~ServerForThisProcess() {
    for (const auto& [name, value] : saved_) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ServerForThisProcess(const ServerForThisProcess&) = delete;
  ServerForThisProcess& operator=(const ServerForThisProcess&) = delete;

 private:
  void Save() {
    for (const char* name : {"PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_COOKIE"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::string FactoryOfChild(GstElement* bin) {
  std::string name;
  GstIterator* children = gst_bin_iterate_sinks(GST_BIN(bin));
  GValue item = G_VALUE_INIT;
  if (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
    auto* child = GST_ELEMENT(g_value_get_object(&item));
    if (GstElementFactory* factory = gst_element_get_factory(child))
      name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(children);
  return name;
}

}  // namespace

// With a server, the automatic sink is ours; without one ours does not open (and starts no
// server of its own), so that the automatic sink goes on to the next output.
TEST(ServerSink, IsTheAutomaticChoiceOnAServerAndStandsAsideWithoutOne) {
  const auto& server = zr::fixtures::SharedSoundServer();
  ASSERT_TRUE(server.Running()) << server.Failure();
  media::EnsureGstreamer();
  {
    GstElement* automatic = gst_element_factory_make("autoaudiosink", nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_NE(gst_element_set_state(automatic, GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(FactoryOfChild(automatic), media::kServerSinkFactory);
    gst_element_set_state(automatic, GST_STATE_NULL);
    gst_object_unref(automatic);
  }
  {
    const auto nowhere = std::filesystem::path(ZR_TEST_BINARY_DIR) / "test-sound" / "no-such-server";
    ServerForThisProcess absent("unix:" + nowhere.string());
    GstElement* ours = gst_element_factory_make(media::kServerSinkFactory, nullptr);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(Bounded("opening without a server", [&] { return gst_element_set_state(ours, GST_STATE_READY); }, 10s),
              GST_STATE_CHANGE_FAILURE);
    gst_element_set_state(ours, GST_STATE_NULL);
    gst_object_unref(ours);
  }
}

// Pauses, jumps (also while paused) and stops, 20 to 250 ms apart with busy threads beside: after
// each run of them, the tone set now is heard within a second, the server holds no more than a
// few tenths of ours, the position runs at about real time and stands while paused.
// ZR_SINK_SEED replays a run.
TEST(ServerSink, QuickControlStepsUnderLoadLeaveItPlayingInTime) {
  const auto& server = zr::fixtures::SharedSoundServer();
  ASSERT_TRUE(server.Running()) << server.Failure();
  const char* seedText = std::getenv("ZR_SINK_SEED");
  const unsigned seed = seedText && *seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
  std::printf("server sink: seed %u (ZR_SINK_SEED)\n", seed);
  std::mt19937 random(seed);

  media::ToneMeter meter;
  zr::fixtures::SinkMonitor monitor(meter);
  ASSERT_TRUE(monitor.Running());
  TonePipeline tone;
  ASSERT_NE(tone.Get(), nullptr);
  ASSERT_TRUE(tone.Reach(GST_STATE_PLAYING));
  zr::fixtures::CpuLoad busy(4);

  const int tones[] = {660, 880, 440};
  constexpr int kRounds = 8, kStepsPerRound = 25;
  for (int round = 0; round < kRounds; ++round) {
    std::string steps;
    for (int step = 0; step < kStepsPerRound; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 250)(random)));
      const double to = std::uniform_real_distribution<double>(0, 600)(random);
      switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0:
          steps += 'P';  // pause, then play again a moment later
          tone.Set(GST_STATE_PAUSED);
          std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 250)(random)));
          tone.Set(GST_STATE_PLAYING);
          break;
        case 1:
          steps += 'J';
          tone.JumpTo(to);
          break;
        case 2:
          steps += 'Q';  // a jump while paused
          tone.Set(GST_STATE_PAUSED);
          tone.JumpTo(to);
          tone.Set(GST_STATE_PLAYING);
          break;
        case 3:
          steps += 'S';  // stopped and started again
          tone.Set(GST_STATE_READY);
          tone.Set(GST_STATE_PLAYING);
          break;
      }
    }
    const std::string where = "after " + steps + " (round " + std::to_string(round + 1) + ", seed " +
                              std::to_string(seed) + ")\n" + OurStreams();
    ASSERT_TRUE(tone.Reach(GST_STATE_PLAYING)) << where;
    const int now = tones[round % std::size(tones)];
    tone.SetTone(now);
    int last = -1;
    EXPECT_TRUE(meter.HearsWithin(0, now, 1s, &last)) << "heard " << last << " Hz " << where;
    EXPECT_TRUE(ServerHoldsLittle(500'000)) << where;

    const auto from = tone.Position();
    std::this_thread::sleep_for(1s);
    const auto to = tone.Position();
    ASSERT_TRUE(from && to) << where;
    EXPECT_NEAR(*to - *from, 1.0, 0.4) << where;

    ASSERT_TRUE(tone.Reach(GST_STATE_PAUSED)) << where;
    const auto pausedAt = tone.Position();
    std::this_thread::sleep_for(300ms);
    const auto stillAt = tone.Position();
    ASSERT_TRUE(pausedAt && stillAt) << where;
    EXPECT_NEAR(*stillAt, *pausedAt, 0.02) << where;
    ASSERT_TRUE(tone.Reach(GST_STATE_PLAYING)) << where;
  }
}

// The server crashes mid-song: the sink says so on the bus, once, and the pipeline comes down.
TEST(ServerSink, AServerThatGoesAwayIsReportedAndThePipelineComesDown) {
  zr::fixtures::PrivateSoundServer server(std::filesystem::path(ZR_TEST_BINARY_DIR) / "test-sound", "gone");
  ASSERT_TRUE(server.Running()) << server.Failure();
  ServerForThisProcess use(server);
  TonePipeline tone;
  ASSERT_NE(tone.Get(), nullptr);
  ASSERT_TRUE(tone.Reach(GST_STATE_PLAYING));
  std::this_thread::sleep_for(500ms);

  server.Kill(SIGKILL);
  GstBus* bus = gst_element_get_bus(tone.Get());
  GstMessage* error = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GST_MESSAGE_ERROR);
  EXPECT_NE(error, nullptr) << "no error on the bus within 5 s of the server's end";
  if (error) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(tone.Get()), "out");
    EXPECT_EQ(GST_MESSAGE_SRC(error), GST_OBJECT(sink)) << "the error came from " << GST_MESSAGE_SRC_NAME(error);
    gst_object_unref(sink);
    gst_message_unref(error);
  }
  GstMessage* again = gst_bus_timed_pop_filtered(bus, GST_SECOND, GST_MESSAGE_ERROR);
  EXPECT_EQ(again, nullptr) << "the loss was reported more than once";
  if (again) gst_message_unref(again);
  gst_object_unref(bus);
  EXPECT_NE(tone.Set(GST_STATE_NULL), GST_STATE_CHANGE_FAILURE);
}
