/*
 * Checks the playback graph as the engine uses it. Parts are named and looked up; RenderFile
 * builds splitter and renderer chains for MPEG, AVI and WAV material made by media_test_support.
 * Stream selection, the switcher's speaker map, volume, seeking, notifications, state changes and
 * video output are then observed through ToneMeter levels and tones and the RecordingOwner. Most
 * tests start from SwitchedGraph, so the audio switcher is already in the graph when a file is
 * rendered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <mutex>
#include <thread>

#include "media_test_support.h"
#include "platform/media/graph.h"
#include "platform/media/parts.h"

using namespace std::chrono_literals;
using media_test::RecordingOwner;
using media_test::ToneMeter;

namespace {

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A graph with the audio switcher in it, as the engine builds one in software mode.
struct SwitchedGraph {
  // The meter is declared before the graph, so it already exists when HeadlessWith(meter) builds
  // the graph's renderers.
  ToneMeter meter;
  RecordingOwner owner;
  media::Graph graph{media_test::HeadlessWith(meter)};
  SwitchedGraph() { EXPECT_EQ(graph.AddPart(media::CreatePart("Audio Switcher"), "Audio Switcher"), media::kOk); }
};

}  // namespace

TEST(MediaGraph, PartsAreFoundByExactNameAndNamesAreUnique) {
  media::Graph graph;
  EXPECT_EQ(graph.AddPart(media::CreatePart("AVI Splitter"), "AVI Splitter"), media::kOk);
  EXPECT_NE(graph.AddPart(media::CreatePart("AVI Splitter"), "AVI Splitter"), media::kOk);
  EXPECT_NE(graph.FindPart("AVI Splitter"), nullptr);
  // Lookup is case-sensitive: the lower-case spelling finds nothing.
  EXPECT_EQ(graph.FindPart("Avi Splitter"), nullptr);
  EXPECT_EQ(media::CreatePart("No Such Filter"), nullptr);

  auto unnamed = media::CreatePart("Audio Switcher");
  // An empty name asks the graph to pick one. The chosen name is then read back from the part
  // itself.
  ASSERT_EQ(graph.AddPart(unnamed, ""), media::kOk);
  EXPECT_FALSE(unnamed->Name().empty());
  EXPECT_EQ(graph.FindPart(unnamed->Name()), unnamed);
  EXPECT_EQ(graph.RemovePart(*unnamed), media::kOk);
  EXPECT_EQ(graph.FindPart(unnamed->Name()), nullptr);
  // A second removal of the same part fails because it is no longer in the graph.
  EXPECT_NE(graph.RemovePart(*unnamed), media::kOk);
  // A removed part can join a graph again.
  EXPECT_EQ(graph.AddPart(unnamed, "again"), media::kOk);
}

TEST(MediaGraph, ProgramStreamPlaysEitherAudioStreamThroughItsSplitter) {
  SwitchedGraph g;
  ASSERT_EQ(g.graph.RenderFile(media_test::Mpeg2TwoAudio()), media::kOk);
  const auto names = g.graph.PartNames();
  EXPECT_TRUE(Has(names, "Mpeg2 Splitter"));
  EXPECT_TRUE(Has(names, "Audio Renderer"));
  EXPECT_TRUE(Has(names, "Video Renderer"));
  long width = 0, height = 0;
  ASSERT_EQ(g.graph.GetVideoSize(&width, &height), media::kOk);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);

  auto* select = g.graph.FindPart("Mpeg2 Splitter")->As<media::IStreamSelect>();
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(select->Count(), 2);
  ASSERT_EQ(g.graph.Run(), media::kOk);
  // With no Enable call yet, the first audio stream is selected, which is why 440 Hz plays.
  EXPECT_TRUE(select->IsEnabled(0));
  EXPECT_EQ(g.meter.Dominant(0), 440);

  ASSERT_EQ(select->Enable(1), media::kOk);
  EXPECT_TRUE(select->IsEnabled(1));
  EXPECT_FALSE(select->IsEnabled(0));
  g.meter.Reset();
  EXPECT_EQ(g.meter.Dominant(0), 880);
  // Index 2 lies past the two streams and is refused.
  EXPECT_NE(select->Enable(2), media::kOk);

  // The switcher lists the same two inputs.
  auto* own = g.graph.FindPart("Audio Switcher")->As<media::IStreamSelect>();
  ASSERT_EQ(own->Count(), 2);
  ASSERT_EQ(own->Enable(0), media::kOk);
  g.meter.Reset();
  EXPECT_EQ(g.meter.Dominant(0), 440);
}

TEST(MediaGraph, MpegOneAndAviFilesGetTheirSplitterNames) {
  struct Case {
    std::string path;
    const char* splitter;
  };
  for (const Case& c : {Case{media_test::Mpeg1Plain(), "Mpeg Splitter"}, Case{media_test::AviTwoAudio(), "Avi Splitter"}}) {
    SwitchedGraph g;
    ASSERT_EQ(g.graph.RenderFile(c.path), media::kOk) << c.path;
    // Automatically added splitters use these mixed-case names, unlike the "AVI Splitter" factory
    // name.
    EXPECT_TRUE(Has(g.graph.PartNames(), c.splitter)) << c.path;
  }
}

TEST(MediaGraph, SpeakerMapRoutesOneInputChannelToBothSpeakers) {
  SwitchedGraph g;
  ASSERT_EQ(g.graph.RenderFile(media_test::WavStereoSplit()), media::kOk);
  auto* control = g.graph.FindPart("Audio Switcher")->As<media::IAudioSwitcherControl>();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(g.graph.Run(), media::kOk);
  EXPECT_EQ(g.meter.Dominant(0), 440);
  EXPECT_EQ(g.meter.Dominant(1), 880);
  EXPECT_EQ(control->GetNumberOfInputChannels(), 2);

  struct Case {
    std::uint32_t mask;
    int tone;
  };
  for (const Case& c : {Case{2, 880}, Case{1, 440}}) {
    bool custom = false;
    media::IAudioSwitcherControl::SpeakerMap map{};
    ASSERT_EQ(control->GetSpeakerConfig(&custom, &map), media::kOk);
    // Entries 18 and 19 both get the same mask, and the meter shows both outputs carrying one
    // input. Mask 2 gives 880 Hz, the second, right-hand input, and mask 1 gives 440 Hz, the
    // first, so bit n picks input channel n.
    map[18] = map[19] = c.mask;
    ASSERT_EQ(control->SetSpeakerConfig(true, map), media::kOk);
    g.meter.Reset();
    EXPECT_EQ(g.meter.Dominant(0), c.tone) << "mask " << c.mask;
    EXPECT_EQ(g.meter.Dominant(1), c.tone) << "mask " << c.mask;
    ASSERT_EQ(control->GetSpeakerConfig(&custom, &map), media::kOk);
    EXPECT_TRUE(custom);
    EXPECT_EQ(map[19], c.mask);
  }
}

TEST(MediaGraph, VolumeIsInHundredthsOfADecibel) {
  SwitchedGraph g;
  ASSERT_EQ(g.graph.RenderFile(media_test::WavTone(440)), media::kOk);
  ASSERT_EQ(g.graph.Run(), media::kOk);
  const double full = g.meter.Level(0);
  ASSERT_GT(full, 0.05);
  // The ratio is 10^(-2000/2000) = 0.1, checked within ±0.02 of the full-volume level.
  ASSERT_EQ(g.graph.PutVolume(-2000), media::kOk);  // -20 dB: a tenth of the amplitude
  g.meter.Reset();
  EXPECT_NEAR(g.meter.Level(0) / full, 0.1, 0.02);
  ASSERT_EQ(g.graph.PutVolume(media::kVolumeSilent), media::kOk);
  g.meter.Reset();
  EXPECT_LT(g.meter.Level(0), full * 1e-4);
  long volume = 0;
  EXPECT_EQ(g.graph.GetVolume(&volume), media::kOk);
  EXPECT_EQ(volume, media::kVolumeSilent);
  // Values above 0 and below -10000 are refused, as probed by 1 and -10001.
  EXPECT_NE(g.graph.PutVolume(1), media::kOk);
  EXPECT_NE(g.graph.PutVolume(-10001), media::kOk);
}

TEST(MediaGraph, SeekingCountsInHundredNanosecondUnits) {
  SwitchedGraph g;
  ASSERT_EQ(g.graph.RenderFile(media_test::Mpeg2TwoAudio()), media::kOk);
  ASSERT_EQ(g.graph.Run(), media::kOk);
  media::ReferenceTime duration = 0;
  ASSERT_EQ(g.graph.GetDuration(&duration), media::kOk);
  // The default Mpeg2TwoAudio clip is 12 seconds, and dividing by kUnitsPerSecond turns the
  // duration into seconds.
  EXPECT_NEAR(duration / double(media::kUnitsPerSecond), 12.0, 0.5);
  ASSERT_EQ(g.graph.SetCurrentPosition(8 * media::kUnitsPerSecond), media::kOk);
  double seconds = 0;
  EXPECT_TRUE(media_test::WaitUntil(
      [&] { return g.graph.GetCurrentSeconds(&seconds) == media::kOk && seconds >= 8.0; }, 5s));
  // Arriving at 8 s but below 9.5 s shows the position jumped to the target, not merely played on.
  EXPECT_LT(seconds, 9.5);
  EXPECT_TRUE(g.graph.CanSeekBackward());
  ASSERT_EQ(g.graph.PutCurrentSeconds(0), media::kOk);
  EXPECT_TRUE(media_test::WaitUntil(
      [&] { return g.graph.GetCurrentSeconds(&seconds) == media::kOk && seconds < 1.5; }, 5s));
}

TEST(MediaGraph, EndOfStreamIsPostedWithTheInstanceAndQueued) {
  SwitchedGraph g;
  ASSERT_EQ(g.graph.RenderFile(media_test::WavTone(880, 1)), media::kOk);
  ASSERT_EQ(g.graph.SetNotifyWindow(&g.owner, media::kWmGraphNotify, 77), media::kOk);
  ASSERT_EQ(g.graph.Run(), media::kOk);
  ASSERT_TRUE(g.owner.WaitFor(media::kWmGraphNotify, media::kEventComplete, 10s));
  // lParam carries the instance value 77 given to SetNotifyWindow.
  EXPECT_EQ(g.owner.Messages().front().lParam, 77);
  long code = 0;
  std::intptr_t p1 = 0, p2 = 0;
  ASSERT_EQ(g.graph.GetEvent(&code, &p1, &p2, 0), media::kOk);
  EXPECT_EQ(code, media::kEventComplete);
  // With the one event taken, the queue is empty and a zero-timeout GetEvent returns kFalse.
  EXPECT_EQ(g.graph.GetEvent(&code, &p1, &p2, 0), media::kFalse);
}

TEST(MediaGraph, StopKeepsTheGraphAndRunResumes) {
  SwitchedGraph g;
  ASSERT_EQ(g.graph.RenderFile(media_test::WavTone(440)), media::kOk);
  media::GraphState state;
  ASSERT_EQ(g.graph.Run(), media::kOk);
  EXPECT_EQ(g.graph.GetState(2000, &state), media::kOk);
  EXPECT_EQ(state, media::GraphState::Running);
  ASSERT_EQ(g.graph.Pause(), media::kOk);
  EXPECT_EQ(g.graph.GetState(2000, &state), media::kOk);
  EXPECT_EQ(state, media::GraphState::Paused);
  ASSERT_EQ(g.graph.Stop(), media::kOk);
  EXPECT_EQ(g.graph.GetState(2000, &state), media::kOk);
  EXPECT_EQ(state, media::GraphState::Stopped);
  // Run after Stop plays again without a new RenderFile.
  ASSERT_EQ(g.graph.Run(), media::kOk);
  g.meter.Reset();
  EXPECT_EQ(g.meter.Dominant(0), 440);
}

TEST(MediaGraph, VideoWindowGoesToTheOwnerAndFramesWithoutANativeWindow) {
  ToneMeter meter;
  RecordingOwner owner;
  media::Renderers renderers = media_test::HeadlessWith(meter);
  renderers.output = media::Renderers::Output::Device;  // frames to an owner without a native window
  renderers.videoOwner = &owner;
  media::Graph graph(renderers);
  // Audio-only graphs have no video window.
  media::Graph audioOnly(media_test::HeadlessWith(meter));
  ASSERT_EQ(audioOnly.RenderFile(media_test::WavTone(440, 1)), media::kOk);
  // A graph with no video stream refuses video window calls.
  EXPECT_NE(audioOnly.PutVisible(true), media::kOk);

  ASSERT_EQ(graph.RenderFile(media_test::AviVideoOnly()), media::kOk);
  ASSERT_EQ(graph.PutOwner(&owner), media::kOk);
  ASSERT_EQ(graph.SetWindowPosition(10, 20, 300, 200), media::kOk);
  ASSERT_EQ(graph.PutVisible(true), media::kOk);
  ASSERT_EQ(graph.HideCursor(true), media::kOk);
  const media::VideoWindowState state = owner.LastWindow();
  EXPECT_EQ(state.left, 10);
  // SetWindowPosition takes left, top, width, height: 10 lands in left and 200 in height.
  EXPECT_EQ(state.height, 200);
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.cursorHidden);
  ASSERT_EQ(graph.Run(), media::kOk);
  EXPECT_TRUE(media_test::WaitUntil([&] { return owner.Frames() > 5; }, 10s));
}

// A window whose display has no sink that can start (no XVideo port under Xvfb, no X server at
// all) still shows the video: the renderer tries the next sink, and without one hands frames over.
TEST(MediaGraph, VideoForANativeWindowFallsBackWhenNoWindowSinkCanStart) {
  struct NativeOwner : RecordingOwner {
    // A nonzero native window makes the renderer try a window sink before it falls back.
    std::uintptr_t NativeWindow() const override { return 0x400001; }
  };
  // No server answers there; the display is put back however the test ends.
  struct DisplayOverride {
    std::optional<std::string> saved;
    DisplayOverride() {
      if (const char* display = std::getenv("DISPLAY")) saved = display;
      setenv("DISPLAY", ":65000", 1);
    }
    ~DisplayOverride() { saved ? setenv("DISPLAY", saved->c_str(), 1) : unsetenv("DISPLAY"); }
  } display;
  // Neither window sink can start on this display, so any frames that arrive came through the
  // hand-over path.
  EXPECT_EQ(media::MakeWindowSink({"xvimagesink", "ximagesink"}), nullptr);

  ToneMeter meter;
  NativeOwner owner;
  media::Renderers renderers = media_test::HeadlessWith(meter);
  renderers.output = media::Renderers::Output::Device;
  renderers.videoOwner = &owner;
  media::Graph graph(renderers);
  ASSERT_EQ(graph.RenderFile(media_test::AviVideoOnly()), media::kOk);
  ASSERT_EQ(graph.PutOwner(&owner), media::kOk);
  ASSERT_EQ(graph.PutVisible(true), media::kOk);
  ASSERT_EQ(graph.Run(), media::kOk);
  EXPECT_TRUE(media_test::WaitUntil([&] { return owner.Frames() > 5; }, 10s));
}
