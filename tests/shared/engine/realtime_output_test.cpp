// The engine on a real-time audio output, as a venue runs it: a private PulseAudio daemon's null
// sink. A real sink's clock stops when the sink shuts down, which fake sinks never do, so every
// call that changes the graph's state runs under a bound here: a teardown that waits for ever
// fails the test instead of hanging it. Every kind of song the engine takes plays to its natural
// end, and is paused, switched, sought and rewound mid-song; after each step the room (the null
// sink's monitor) hears the song again within a second, the position moves on and the picture
// keeps in step with the sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bounded_call.h"
#include "fixtures/cpu_load.h"
#include "fixtures/media_fixtures.h"
#include "fixtures/sound_server.h"
#include "platform/media/server_sink_element.h"
#include "platform/media/test_probes.h"
#include "shared/engine/media_player.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using zr::fixtures::Bounded;

namespace {

// Building a graph and prerolling it, or taking it down, on a loaded machine.
constexpr auto kCallLimit = 40s;

// After a control step the song must be heard again within this.
constexpr auto kBackWithin = 1s;
// What a picture may take longer: a jump into MPEG video starts decoding at the next key frame.
constexpr auto kKeyFrameWait = 1s;

struct SongKind {
  const char* name;
  std::function<fs::path()> file;
  int tone;        // heard first (track 1, or the file's only audio)
  int otherTone;   // heard after a track switch; 0 when the song has one version only
  double pictureSeconds = 6;  // how long its picture runs (0: none)
};

// Names the case in gtest's messages and test names.
void PrintTo(const SongKind& kind, std::ostream* out) { *out << kind.name; }

const zr::fixtures::MediaFixtureSet& Media() { return zr::fixtures::MediaFixtures(); }
const zr::fixtures::EngineMediaSet& Extra() { return zr::fixtures::EngineMedia(); }

// A DVD title: the program stream under the name a DVD gives it.
fs::path Vob() {
  const fs::path vob = Media().folder.parent_path() / (Media().folder.filename().string() + "-vob") / "VTS_01_1.VOB";
  zr::fixtures::MakeFileOnce(vob, [](const fs::path& partial) {
    std::error_code error;
    return fs::copy_file(Media().mpeg2, partial, error);
  });
  return vob;
}

// Kinds the engine takes, with and without the video's own audio.
const SongKind kOtherKinds[] = {
    {"ZrvWithSilentVideo", [] { return Extra().zrvOneStereoTrack; }, zr::fixtures::kTrack1Tone,
     zr::fixtures::kTrack2Tone},
    {"ZrvAudioOnly", [] { return Extra().zrvAudioOnly; }, zr::fixtures::kTrack1Tone, zr::fixtures::kTrack2Tone, 0},
    {"ZrvVideoOnly", [] { return Media().zrvVideoOnly; }, zr::fixtures::kVideoOwnTone, 0},
    {"Zrd", [] { return Media().zrd; }, zr::fixtures::kTrack1Tone, zr::fixtures::kTrack2Tone},
    {"TwoStreamMpeg", [] { return Media().mpeg2; }, zr::fixtures::kTrack1Tone, zr::fixtures::kTrack2Tone},
    {"Avi", [] { return Media().avi; }, zr::fixtures::kVideoOwnTone, 0},
    {"Vob", Vob, zr::fixtures::kTrack1Tone, zr::fixtures::kTrack2Tone},
};
// The video's own audio (6 s) outlasts the tracks (3 s): the demo venue's background music.
const SongKind kTracksEndFirst{"ZrvWhoseVideosOwnAudioOutlastsItsTracks", [] { return Media().zrv; },
                               zr::fixtures::kTrack1Tone, zr::fixtures::kTrack2Tone};
// The tracks (10 s) outlast the video and its own audio (6 s): room for the steps mid-song.
const SongKind kVideoEndsFirst{"ZrvWithTheVideosOwnAudio", [] { return Extra().zrv; }, zr::fixtures::kTrack1Tone,
                               zr::fixtures::kTrack2Tone};

std::vector<SongKind> Kinds(std::initializer_list<SongKind> first) {
  std::vector<SongKind> kinds(first);
  kinds.insert(kinds.end(), std::begin(kOtherKinds), std::end(kOtherKinds));
  return kinds;
}


// The factories of the sinks inside a graph's pipeline.
std::set<std::string> SinkFactories(media::Graph& graph) {
  std::set<std::string> names;
  GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(graph.Pipeline()));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK))
      names.insert(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
  return names;
}

// Where the audio sink and the video sink stand: what the room hears and sees. A sink never
// reports more than the last buffer it was given.
double SinkPosition(media::Graph& graph, const std::string& factoryName) {
  double seconds = -1;
  GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(graph.Pipeline()));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(element);
    gint64 position = -1;
    if (factory && factoryName == gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) &&
        gst_element_query_position(element, GST_FORMAT_TIME, &position))
      seconds = double(position) / GST_SECOND;
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
  return seconds;
}

// The states of the pipeline and of its sinks (current/pending/target), for a stall's report.
std::string GraphStates(media::Graph& graph) {
  const auto describe = [](GstElement* element) {
    GstState current = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(element, &current, &pending, 0);
    gchar* name = gst_object_get_name(GST_OBJECT(element));
    std::string text = std::string(name ? name : "?") + " " + gst_element_state_get_name(current) + "/" +
                       gst_element_state_get_name(pending) + "/" +
                       gst_element_state_get_name(GST_STATE_TARGET(element));
    g_free(name);
    return text;
  };
  std::string text = describe(graph.Pipeline());
  GstIterator* sinks = gst_bin_iterate_sinks(GST_BIN(graph.Pipeline()));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
    text += "; " + describe(GST_ELEMENT(g_value_get_object(&item)));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(sinks);
  return text;
}

// An engine on the real-time output, the room listening to the null sink's monitor.
template <typename Base>
class RealTimeRig : public Base {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zr::fixtures::HaveFfmpeg());
    const auto& server = zr::fixtures::SharedSoundServer();
    ASSERT_TRUE(server.Running()) << server.Failure();
    ASSERT_TRUE(Media().ok && Extra().ok) << "the media fixtures could not be made";
    ASSERT_TRUE(room.Running()) << "the null sink's monitor could not be recorded";
    media::Renderers renderers;  // the sound device; pictures to the owner, which has no window
    renderers.audioTap = meter.Tap();
    player.SetRenderers(renderers);
    player.SetOwnerWindow(&owner);
  }
  void TearDown() override {
    Bounded("closing the engine", [&] { player.Close(); }, kCallLimit);
  }

  int Play(const fs::path& file) {
    return Bounded("Play " + file.string(), [&] { return player.Play(file.string(), 0, 0, 0, 10); }, kCallLimit);
  }
  // After a control step: within a second the room hears tone, the position moves on, and the
  // picture, while the song has one, moves on in step with the sound.
  // False when any of it failed.
  bool ExpectPlaysOn(const std::string& step, int tone, double pictureSeconds) {
    SCOPED_TRACE("after " + step);
    const auto start = std::chrono::steady_clock::now();
    double before = -1;
    player.GetPosition(&before);
    const int framesBefore = owner.Frames();
    int last = -1;
    const bool sounds = heard.HearsWithin(0, tone, kBackWithin, &last);
    EXPECT_TRUE(sounds)
        << "the room heard " << last << " Hz instead of " << tone << " Hz; " << Where() << "\n"
        << zr::fixtures::SinkInputs();
    const auto left = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(kBackWithin -
                                                                   (std::chrono::steady_clock::now() - start)) +
             50ms;
    };
    double now = -1;
    const bool moves = media::WaitUntil([&] { return player.GetPosition(&now) == 1 && now > before + 0.1; }, left());
    EXPECT_TRUE(moves) << "the position stood at " << before << " s, then " << now << " s; "
                       << (player.Graph() ? GraphStates(*player.Graph()) : std::string("no graph"));
    bool pictureMoves = true, inStep = true;
    if (now + 0.5 < pictureSeconds) {
      // A jump into MPEG video shows pictures again from the next key frame on; the last picture
      // stays until then.
      pictureMoves = media::WaitUntil([&] { return owner.Frames() > framesBefore + 3; }, left() + kKeyFrameWait);
      EXPECT_TRUE(pictureMoves) << "the picture stood still: " << owner.Frames() - framesBefore << " pictures";
      const double sound = player.Graph() ? SinkPosition(*player.Graph(), media::kServerSinkFactory) : -1;
      const double picture = player.Graph() ? SinkPosition(*player.Graph(), "appsink") : -1;
      inStep = std::fabs(sound - picture) < 0.25;
      EXPECT_TRUE(inStep) << "sound at " << sound << " s, picture at " << picture << " s";
    }
    return sounds && moves && pictureMoves && inStep;
  }
  bool PositionKnown() {
    double seconds = -1;
    return media::WaitUntil([&] { return player.GetPosition(&seconds) == 1 && seconds >= 0; }, 5s);
  }
  // What the engine reports when a jump is turned down.
  std::string Where() {
    double position = -1, duration = -1;
    const int hasPosition = player.GetPosition(&position), hasDuration = player.GetDuration(&duration);
    return "position " + (hasPosition ? std::to_string(position) : "unknown") + " s of " +
           (hasDuration ? std::to_string(duration) : "unknown") + " s";
  }
  int Heard() {
    meter.Reset();
    return meter.Dominant(0);
  }

  media::ToneMeter meter;  // what reaches the sink
  media::ToneMeter heard;  // what the sink played
  zr::fixtures::SinkMonitor room{heard};
  media::RecordingOwner owner;
  CMediaPlayer player;
};

class RealTimeOutput : public RealTimeRig<::testing::TestWithParam<SongKind>> {
 protected:
  int Play() { return RealTimeRig::Play(GetParam().file()); }
  void ExpectPlaysOn(const std::string& step, int tone) {
    RealTimeRig::ExpectPlaysOn(step, tone, GetParam().pictureSeconds);
  }
};

class RealTimeEnd : public RealTimeOutput {};
class RealTimeMidSong : public RealTimeOutput {};

}  // namespace

TEST_P(RealTimeEnd, PlaysToItsNaturalEndAndLetsGoOfTheGraph) {
  ASSERT_EQ(Play(), 1);
  ASSERT_NE(player.Graph(), nullptr);
  EXPECT_EQ(SinkFactories(*player.Graph()).count(media::kServerSinkFactory), 1u) << "not on the real-time output";
  EXPECT_EQ(Heard(), GetParam().tone);
  ASSERT_TRUE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventComplete, 40s));
  EXPECT_FALSE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventErrorAbort, 0ms));
  // What the main window does with the end: take the event, which releases the graph.
  EXPECT_EQ(Bounded("taking the end of the song", [&] { return player.HandleGraphEvent(); }, kCallLimit),
            media::kEventComplete);
  EXPECT_EQ(player.Graph(), nullptr);
  // The output is free for the next song.
  ASSERT_EQ(Play(), 1);
  EXPECT_EQ(Heard(), GetParam().tone);
}

TEST_P(RealTimeMidSong, PlaysOnAfterEveryControlStep) {
  const SongKind& kind = GetParam();
  ASSERT_EQ(Play(), 1);
  ExpectPlaysOn("the start", kind.tone);
  Bounded("pausing", [&] { player.Pause(); }, kCallLimit);
  std::this_thread::sleep_for(500ms);
  Bounded("running", [&] { player.Run(); }, kCallLimit);
  ExpectPlaysOn("a pause and a resume", kind.tone);
  ASSERT_TRUE(PositionKnown());  // a relative jump needs the position
  EXPECT_EQ(Bounded("seeking back", [&] { return player.SeekRelative(-8000); }, kCallLimit), 1) << Where();
  ExpectPlaysOn("a seek back to the start", kind.tone);
  if (kind.otherTone) {
    EXPECT_EQ(Bounded("switching the track", [&] { return player.SwitchTrack(0); }, kCallLimit), 2);
    ExpectPlaysOn("a switch", kind.otherTone);
    EXPECT_EQ(Bounded("switching back", [&] { return player.SwitchTrack(0); }, kCallLimit), 1);
    ExpectPlaysOn("a switch back", kind.tone);
  }
  EXPECT_EQ(Bounded("rewinding", [&] { return player.Rewind(); }, kCallLimit), 1) << Where();
  ExpectPlaysOn("a replay", kind.tone);
  EXPECT_EQ(Bounded("seeking on", [&] { return player.SeekRelative(+2000); }, kCallLimit), 1) << Where();
  ExpectPlaysOn("a seek forward", kind.tone);
  Bounded("pausing", [&] { player.Pause(); }, kCallLimit);
  Bounded("seeking while paused", [&] { player.SetPosition(1.0); }, kCallLimit);
  Bounded("running", [&] { player.Run(); }, kCallLimit);
  ExpectPlaysOn("a seek while paused", kind.tone);
  // The next song while this one plays, then the stop key's close.
  ASSERT_EQ(Play(), 1);
  ExpectPlaysOn("the next song's start", kind.tone);
  Bounded("stopping", [&] { player.Stop(); }, kCallLimit);
  Bounded("closing", [&] { player.Close(); }, kCallLimit);
  EXPECT_EQ(player.Graph(), nullptr);
}

class RealTimeStart : public RealTimeOutput {};

// Silence the sink may be handed before a song's first sound: what the graph prerolled before
// the track was chosen, a few tenths of a second at most, is thrown away unheard; a start muted
// for a while instead hands the sink the song's beginning as silence.
constexpr double kSilenceBeforeTheSong = 0.1;

// The first sound of every kind is the track asked for, from the song's beginning: no blip of the
// other track, no gap in the first second, and none of the beginning handed to the sink as silence.
TEST_P(RealTimeStart, TheFirstSoundIsTheTrackAskedFor) {
  const SongKind& kind = GetParam();
  struct Preference {
    int track;
    int tone;
  };
  std::vector<Preference> preferences = {{1, kind.tone}};
  if (kind.otherTone) preferences.push_back({2, kind.otherTone});
  for (const Preference& preference : preferences) {
    SCOPED_TRACE("track " + std::to_string(preference.track) + " asked for");
    player.SetTrackPreference(preference.track, 1);
    // The last song's end, still on its way from the monitor, would be taken for this start.
    ASSERT_TRUE(heard.HearsWithin(0, 0, 2s)) << "the room did not fall quiet";
    heard.CatchOnset();
    meter.CatchOnset();
    ASSERT_EQ(Play(), 1);
    // A tenth of a second at a time from the first sound on: the tone asked for from the start,
    // and no gap or other tone in the first second.
    const std::vector<int> tones = heard.OnsetTones(0, 10, 10s);
    ASSERT_EQ(tones.size(), 10u) << "nothing was heard";
    EXPECT_EQ(tones.front(), preference.tone) << ::testing::PrintToString(tones);
    EXPECT_EQ(std::count(tones.begin(), tones.end(), preference.tone), 10) << ::testing::PrintToString(tones);
    EXPECT_LT(meter.SilenceBeforeOnset(), kSilenceBeforeTheSong) << "seconds of silence before the song";
    Bounded("closing", [&] { player.Close(); }, kCallLimit);
  }
}

class RealTimeInStep : public RealTimeOutput {};

// How far apart the room's sound and picture may stand: a frame or two, no more.
constexpr double kInStep = 0.1;

// Three readings 0.2 s apart of where a running graph's sound and picture stand.
static void ExpectSoundWithPicture(media::Graph& graph) {
  for (int reading = 0; reading < 3; ++reading) {
    std::this_thread::sleep_for(200ms);
    const double sound = SinkPosition(graph, media::kServerSinkFactory);
    const double picture = SinkPosition(graph, "appsink");
    EXPECT_LT(std::fabs(sound - picture), kInStep) << "sound at " << sound << " s, picture at " << picture << " s";
  }
}

// The sound plays at its time stamps from the first sample: right after the start, and after a
// pause and a jump each held for a while, the sink's position stands with the picture's. (The
// sound came as late as the prerolled sink had waited for the graph to run, 0.2-0.8 s, and stayed
// that late for the rest of the song.)
TEST_P(RealTimeInStep, TheSoundStandsWithThePictureFromTheFirstSample) {
  const SongKind& kind = GetParam();
  ASSERT_EQ(Play(), 1);
  ASSERT_NE(player.Graph(), nullptr);
  const auto expectInStep = [&](const std::string& step) {
    SCOPED_TRACE("after " + step);
    ExpectSoundWithPicture(*player.Graph());
  };
  expectInStep("the start");
  Bounded("pausing", [&] { player.Pause(); }, kCallLimit);
  std::this_thread::sleep_for(600ms);
  Bounded("running", [&] { player.Run(); }, kCallLimit);
  expectInStep("a pause");
  Bounded("pausing", [&] { player.Pause(); }, kCallLimit);
  Bounded("jumping while paused", [&] { player.SetPosition(kind.pictureSeconds / 2); }, kCallLimit);
  std::this_thread::sleep_for(600ms);
  Bounded("running", [&] { player.Run(); }, kCallLimit);
  expectInStep("a jump while paused");
}

// A graph that sits prerolled for a while before it runs (a slow start, a loaded machine) plays
// its sound from the first sample in step with the picture. (The sound came as late as the wait.)
class LongPreroll : public RealTimeRig<::testing::Test> {};

TEST_F(LongPreroll, TheSoundStandsWithThePictureWhenTheGraphRunsLate) {
  for (const fs::path& file : {Media().mpeg2, Media().avi}) {
    SCOPED_TRACE(file.filename().string());
    media::Renderers renderers;
    renderers.videoOwner = &owner;
    media::Graph graph(renderers);
    ASSERT_EQ(graph.RenderFile(file.string()), media::kOk);
    ASSERT_EQ(Bounded("pausing", [&] { return graph.Pause(); }, kCallLimit), media::kOk);
    media::GraphState state{};
    ASSERT_EQ(Bounded("prerolling", [&] { return graph.GetState(10000, &state); }, kCallLimit), media::kOk);
    std::this_thread::sleep_for(800ms);
    ASSERT_EQ(Bounded("running", [&] { return graph.Run(); }, kCallLimit), media::kOk);
    ExpectSoundWithPicture(graph);
    Bounded("stopping", [&] { return graph.Stop(); }, kCallLimit);
  }
}

class RealTimeSwitch : public RealTimeOutput {};

// A switch pressed as soon as the song has started, or just after a jump while the graph still
// prerolls again, is heard within a second, and the song goes on.
TEST_P(RealTimeSwitch, IsHeardRightAfterTheStartAndRightAfterAJump) {
  const SongKind& kind = GetParam();
  ASSERT_EQ(Play(), 1);
  EXPECT_EQ(Bounded("switching at the start", [&] { return player.SwitchTrack(0); }, kCallLimit), 2);
  ExpectPlaysOn("a switch at the start", kind.otherTone);
  ASSERT_TRUE(PositionKnown());
  EXPECT_EQ(Bounded("seeking on", [&] { return player.SeekRelative(+2000); }, kCallLimit), 1) << Where();
  EXPECT_EQ(Bounded("switching after the jump", [&] { return player.SwitchTrack(0); }, kCallLimit), 1);
  ExpectPlaysOn("a switch right after a jump on", kind.tone);
  EXPECT_EQ(Bounded("seeking back", [&] { return player.SeekRelative(-2000); }, kCallLimit), 1) << Where();
  EXPECT_EQ(Bounded("switching after the jump", [&] { return player.SwitchTrack(0); }, kCallLimit), 2);
  ExpectPlaysOn("a switch right after a jump back", kind.otherTone);
}

const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

// The kinds with two versions of the song.
std::vector<SongKind> TwoTrackKinds() {
  std::vector<SongKind> kinds;
  for (const SongKind& kind : Kinds({kVideoEndsFirst}))
    if (kind.otherTone) kinds.push_back(kind);
  return kinds;
}
INSTANTIATE_TEST_SUITE_P(EveryKind, RealTimeEnd, ::testing::ValuesIn(Kinds({kTracksEndFirst, kVideoEndsFirst})),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(EveryKind, RealTimeStart, ::testing::ValuesIn(Kinds({kTracksEndFirst, kVideoEndsFirst})),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(EveryKind, RealTimeMidSong, ::testing::ValuesIn(Kinds({kVideoEndsFirst})), kCaseName);
INSTANTIATE_TEST_SUITE_P(TwoVersions, RealTimeSwitch, ::testing::ValuesIn(TwoTrackKinds()), kCaseName);
// The kinds with a picture to stand with.
std::vector<SongKind> PictureKinds() {
  std::vector<SongKind> kinds;
  for (const SongKind& kind : Kinds({kVideoEndsFirst}))
    if (kind.pictureSeconds > 0) kinds.push_back(kind);
  return kinds;
}
INSTANTIATE_TEST_SUITE_P(WithAPicture, RealTimeInStep, ::testing::ValuesIn(PictureKinds()), kCaseName);

// ---- the control keys at a guest's speed ----

namespace {

// The key combinations guests press, one key a letter: P pause or resume, X +8 s, Z -8 s,
// R replay, Y the other track.
constexpr const char* kCombinations[] = {"PP", "X", "Z", "R", "Y", "RX", "XR", "PXP", "YY", "RR", "XZ", "PPPP"};

long EnvironmentNumber(const char* name, long otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : otherwise;
}

// Gaps between key presses, most of them short (keys pressed in a row), some long.
std::chrono::milliseconds DrawGap(std::mt19937& random) {
  const double pick = std::uniform_real_distribution<double>(0, 1)(random);
  const auto between = [&](int low, int high) {
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(low, high)(random));
  };
  if (pick < 0.6) return between(60, 250);
  if (pick < 0.85) return between(250, 1000);
  return between(1000, 3000);
}

struct TwoTrackSong {
  const char* name;
  std::function<fs::path()> file;
  double pictureSeconds;
};

const TwoTrackSong kTwoTrackSongs[] = {
    {"a .zrd", [] { return Extra().zrdTwoAudio; }, 10},
    {"a .zrv with the video's own audio", [] { return Extra().zrv; }, 6},
    {"a two-stream MPEG-2 file", [] { return Extra().mpeg2TwoAudio; }, 10},
};

class ControlKeys : public RealTimeRig<::testing::Test> {};

}  // namespace

// Random combinations of the control keys, 60 ms to 3 s apart, with busy threads beside the
// player: after each combination the room hears the track now chosen within a second and the
// position moves on. ZR_KEYS_SEED replays a run, ZR_KEYS_STEPS sets the number of key presses,
// ZR_KEYS_LOAD the busy threads (0: none); a stall is counted, and the next song started. Each
// run draws a new seed unless one is given, and prints it.
TEST_F(ControlKeys, NoCombinationLeavesASongSilentOrFrozen) {
  const unsigned seed = static_cast<unsigned>(EnvironmentNumber("ZR_KEYS_SEED", std::random_device{}()));
  const long steps = EnvironmentNumber("ZR_KEYS_STEPS", 300);
  const int load = static_cast<int>(EnvironmentNumber("ZR_KEYS_LOAD", 2));
  std::printf("control keys: seed %u (ZR_KEYS_SEED), %ld key presses, %d busy threads\n", seed, steps, load);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);
  zr::fixtures::CpuLoad busy(load);

  std::size_t songIndex = 0;
  const TwoTrackSong* song = nullptr;
  int track = 1;
  bool paused = false;
  const auto next = [&] {
    song = &kTwoTrackSongs[songIndex++ % std::size(kTwoTrackSongs)];
    ASSERT_EQ(Play(song->file()), 1) << song->name;
    track = player.GetTrackPreference();  // a switch carries over to the next song
    paused = false;
  };
  const auto toneOf = [](int t) { return t == 2 ? zr::fixtures::kTrack2Tone : zr::fixtures::kTrack1Tone; };
  next();

  long pressed = 0, combinations = 0, stalls = 0;
  std::string history;
  while (pressed < steps) {
    // A song near its end plays out, and the next one starts: the main window's part.
    double position = 0, duration = 0;
    player.GetPosition(&position);
    player.GetDuration(&duration);
    if (duration - position < 2.5) {
      const bool ended = owner.WaitFor(WM_GRAPHNOTIFY, media::kEventComplete,
                                       std::chrono::milliseconds(static_cast<long>((duration - position + 5) * 1000)));
      EXPECT_TRUE(ended) << song->name << " did not end; seed " << seed << ", keys " << history;
      if (!ended) ++stalls;
      Bounded("taking the end", [&] { player.HandleGraphEvent(); }, kCallLimit);
      Bounded("closing", [&] { player.Close(); }, kCallLimit);
      owner.Forget();
      next();
      continue;
    }
    const std::string keys = kCombinations[std::uniform_int_distribution<std::size_t>(0, std::size(kCombinations) - 1)(random)];
    for (char key : keys) {
      std::this_thread::sleep_for(DrawGap(random));
      // The main window's rules: only the pause key acts on a paused song.
      switch (key) {
        case 'P':
          if (paused ? Bounded("resuming", [&] { return player.Run(); }, kCallLimit)
                     : Bounded("pausing", [&] { return player.Pause(); }, kCallLimit))
            paused = !paused;
          break;
        case 'X':
          if (!paused) Bounded("seeking on", [&] { return player.SeekRelative(+8000); }, kCallLimit);
          break;
        case 'Z':
          if (!paused) Bounded("seeking back", [&] { return player.SeekRelative(-8000); }, kCallLimit);
          break;
        case 'R':
          if (!paused) Bounded("replaying", [&] { return player.Rewind(); }, kCallLimit);
          break;
        case 'Y':
          if (!paused) track = Bounded("switching", [&] { return player.SwitchTrack(0); }, kCallLimit);
          break;
      }
      ++pressed;
    }
    history += (history.empty() ? "" : " ") + keys;
    ++combinations;
    if (paused) continue;
    // Too little of the song is left for the check: the loop's top waits for its end.
    player.GetPosition(&position);
    if (duration - position < 2.5) continue;
    const std::string step = "\"" + keys + "\" (combination " + std::to_string(combinations) + " of seed " +
                             std::to_string(seed) + ") in " + song->name;
    if (!ExpectPlaysOn(step, toneOf(track), song->pictureSeconds)) {
      ++stalls;
      Bounded("closing", [&] { player.Close(); }, kCallLimit);
      owner.Forget();
      next();
    }
  }
  std::printf("control keys: %ld key presses in %ld combinations, %ld stalls\n", pressed, combinations, stalls);
  EXPECT_EQ(stalls, 0) << "seed " << seed;
}

// A jump into the last half second, right after another jump, as "R X" or "X R X" late in a song
// gives it: the song still ends. (A jump past the last key frame of an MPEG stream handed the
// video decoder only pictures it could not decode; at the stream's end it reported an error, the
// graph took the song as aborted and never announced its end.)
TEST_F(ControlKeys, AJumpNearTheEndStillEndsTheSong) {
  struct Case {
    const char* before;  // what came just before the jump
    std::function<void(CMediaPlayer&)> press;
    double left;  // seconds of the song left after the jump
  };
  const auto replay = [](CMediaPlayer& p) { Bounded("replaying", [&] { return p.Rewind(); }, kCallLimit); };
  const auto jumpAndReplay = [&](CMediaPlayer& p) {
    Bounded("seeking on", [&] { return p.SeekRelative(+2000); }, kCallLimit);
    std::this_thread::sleep_for(100ms);
    replay(p);
  };
  const Case cases[] = {{"a replay", replay, 0.3}, {"a replay", replay, 0.6},
                        {"a jump and a replay", jumpAndReplay, 0.3}, {"a jump and a replay", jumpAndReplay, 0.6}};
  for (const TwoTrackSong& song : kTwoTrackSongs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(song.name) + ", a jump to " + std::to_string(c.left) + " s before the end after " +
                   c.before);
      owner.Forget();
      ASSERT_EQ(Play(song.file()), 1);
      std::this_thread::sleep_for(400ms);
      c.press(player);
      std::this_thread::sleep_for(100ms);
      double duration = -1;
      ASSERT_EQ(player.GetDuration(&duration), 1);
      Bounded("jumping", [&] { player.SetPosition(duration - c.left); }, kCallLimit);
      EXPECT_TRUE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventComplete, 5s)) << Where();
      EXPECT_FALSE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventErrorAbort, 0ms));
      Bounded("closing", [&] { player.Close(); }, kCallLimit);
    }
  }
}

// A jump to between two key frames of a .zrv's video, straight or back from past the video's end
// ("X Z"): the picture and the video's own audio keep in step with the tracks. (The AVI splitter
// started them at the key frame before the place asked for, and the picture ran that far, up to
// half a second, behind the sound.)
TEST_F(ControlKeys, AJumpBetweenKeyFramesKeepsThePictureInStep) {
  struct Case {
    double via;  // a place jumped to first (0: none)
    double to;   // the fixture's key frames are 0.48 s apart: 0.34 s and 0.38 s after one
  };
  for (const Case c : {Case{0, 1.3}, Case{0, 2.3}, Case{8.5, 1.3}, Case{8.5, 2.3}}) {
    const std::string step = "a jump to " + std::to_string(c.to) + " s" +
                             (c.via > 0 ? " from " + std::to_string(c.via) + " s" : std::string());
    owner.Forget();
    ASSERT_EQ(Play(Extra().zrv), 1);
    std::this_thread::sleep_for(300ms);
    if (c.via > 0) {
      Bounded("jumping", [&] { player.SetPosition(c.via); }, kCallLimit);
      std::this_thread::sleep_for(100ms);
    }
    Bounded("jumping", [&] { player.SetPosition(c.to); }, kCallLimit);
    ExpectPlaysOn(step, zr::fixtures::kTrack1Tone, 6);
    Bounded("closing", [&] { player.Close(); }, kCallLimit);
  }
}
