#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

#include "fixtures/media_fixtures.h"
#include "platform/card/simulated_card.h"
#include "platform/media/parts.h"
#include "platform/media/test_probes.h"
#include "shared/container/zrv_writer.h"
#include "shared/engine/media_player.h"

using namespace std::chrono_literals;

namespace {

// An engine playing to headless sinks, its owner recording what it is posted.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zr::fixtures::HaveFfmpeg());
    player.SetRenderers(media::HeadlessWith(meter));
    player.SetOwnerWindow(&owner);
  }
  const zr::fixtures::MediaFixtureSet& media() {
    const auto& set = zr::fixtures::MediaFixtures();
    EXPECT_TRUE(set.ok) << "the media fixtures could not be made";
    return set;
  }
  int Heard(int channel = 0) {
    meter.Reset();
    return meter.Dominant(channel);
  }
  long Volume() {
    long volume = 1;
    EXPECT_EQ(player.Graph()->GetVolume(&volume), media::kOk);
    return volume;
  }
  double Position() {
    double seconds = -1;
    player.GetPosition(&seconds);
    return seconds;
  }

  media::ToneMeter meter;
  media::RecordingOwner owner;
  CMediaPlayer player;
};

}  // namespace

namespace {

const zr::fixtures::EngineMediaSet& Extra() {
  const auto& media = zr::fixtures::EngineMedia();
  EXPECT_TRUE(media.ok) << "the engine media could not be made";
  return media;
}

}  // namespace

TEST_F(Engine, ZrvSwitchesBetweenItsTwoTracks) {
  ASSERT_EQ(player.Play(Extra().zrv.string(), 0, 0, 0, 10), 1);
  EXPECT_EQ(player.Kind(), CMediaPlayer::kZrv);
  long width = 0, height = 0;
  player.GetVideoSize(&width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(Heard(), 440);
  std::u16string caption;
  EXPECT_EQ(player.SwitchTrack(0, &caption), 2);
  EXPECT_EQ(caption, u"伴 唱");
  EXPECT_EQ(Heard(), 880);
  EXPECT_EQ(player.SwitchTrack(1, &caption), 1);
  EXPECT_EQ(caption, u"原 唱");
  EXPECT_EQ(Heard(), 440);
}


TEST_F(Engine, TrackChoiceFollowsSwapFixedTrackAndPreference) {
  struct Case {
    const char* what;
    int preferred, fixed, swap;
    int tone;        // heard at the start
    int toggled;     // SwitchTrack(0)'s answer
    int toneAfter;   // heard after it
  };
  const Case cases[] = {
      {"vocal first", 1, 0, 0, 440, 2, 880},
      {"vocal on track 2", 1, 0, 1, 880, 2, 440},
      {"backing preferred", 2, 0, 0, 880, 1, 440},
      {"only the backing version", 1, 2, 0, 440, 2, 440},
      {"only the vocal version", 2, 1, 0, 440, 1, 440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player.SetTrackPreference(c.preferred, 0);
    ASSERT_EQ(player.Play(Extra().zrv.string(), c.fixed, c.swap, 0, 10), 1);
    EXPECT_EQ(Heard(), c.tone);
    std::u16string caption;
    EXPECT_EQ(player.SwitchTrack(0, &caption), c.toggled);
    EXPECT_EQ(caption, c.toggled == 2 ? u"伴 唱" : u"原 唱");
    EXPECT_EQ(Heard(), c.toneAfter);
  }
}

TEST_F(Engine, WithTheFollowFlagASwitchCarriesOverToTheNextSong) {
  player.SetTrackPreference(1, 1);
  ASSERT_EQ(player.Play(Extra().zrv.string(), 0, 0, 0, 10), 1);
  EXPECT_EQ(player.SwitchTrack(2), 2);
  EXPECT_EQ(player.GetTrackPreference(), 2);
  ASSERT_EQ(player.Play(Extra().zrv.string(), 0, 0, 0, 10), 1);
  EXPECT_EQ(Heard(), 880);

  player.SetTrackPreference(1, 0);
  ASSERT_EQ(player.Play(Extra().zrv.string(), 0, 0, 0, 10), 1);
  EXPECT_EQ(player.SwitchTrack(2), 2);
  EXPECT_EQ(player.GetTrackPreference(), 1);
}

TEST_F(Engine, ProgramStreamsSwitchThroughTheirSplitter) {
  for (const auto* file : {&media().zrd, &media().zrd2, &media().mpeg2}) {
    SCOPED_TRACE(file->string());
    player.SetTrackPreference(1, 0);
    ASSERT_EQ(player.Play(file->string(), 0, 0, 0, 10), 1);
    EXPECT_EQ(player.Kind(), file == &media().mpeg2 ? CMediaPlayer::kPlain : CMediaPlayer::kZrd);
    EXPECT_NE(player.Graph()->FindPart("Mpeg2 Splitter"), nullptr);
    EXPECT_EQ(Heard(), 440);
    EXPECT_EQ(player.SwitchTrack(0), 2);
    EXPECT_EQ(Heard(), 880);
    EXPECT_EQ(player.SwitchTrack(1), 1);
    EXPECT_EQ(Heard(), 440);
  }
}

TEST_F(Engine, OneStereoTrackSwitchesByTheSpeakerMap) {
  ASSERT_EQ(player.Play(Extra().zrvOneStereoTrack.string(), 0, 0, 0, 10), 1);
  EXPECT_EQ(Heard(0), 440);  // the preferred vocal is the left channel on both speakers
  EXPECT_EQ(Heard(1), 440);
  EXPECT_EQ(player.SwitchTrack(0), 2);
  EXPECT_EQ(Heard(0), 880);
  EXPECT_EQ(Heard(1), 880);
  EXPECT_EQ(player.SwitchTrack(1), 1);
  EXPECT_EQ(Heard(1), 440);
}

TEST_F(Engine, AudioOnlyContainerPlaysWithoutVideo) {
  ASSERT_EQ(player.Play(Extra().zrvAudioOnly.string(), 0, 0, 0, 10), 1);
  EXPECT_EQ(player.Kind(), CMediaPlayer::kZrv);
  long width = 1, height = 1;
  player.GetVideoSize(&width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(Heard(), 440);
}

TEST_F(Engine, VolumeValueSetsTheStartVolumeInHundredthsOfADecibel) {
  struct Case {
    int value;
    long volume;
  };
  for (const Case& c : {Case{0, -1000}, Case{10, 0}, Case{15, 0}, Case{-95, -10000}, Case{4, -600}}) {
    ASSERT_EQ(player.Play(media().wav440.string(), 0, 0, 0, c.value), 1);
    EXPECT_EQ(Volume(), c.volume) << "value " << c.value;
  }
  // Locked: the renderer keeps its volume, neither silenced for the start nor set.
  player.SetVolumeLocked(1);
  ASSERT_EQ(player.Play(media().wav440.string(), 0, 0, 0, 0), 1);
  EXPECT_EQ(Volume(), 0);
}

// The audio's own clock against the video's: the time from the first picture at the video sink
// to the onset of a tone that starts 3 s into the track. A delay plays the audio that much earlier.
TEST_F(Engine, DelayShiftsTheAudioEarlier) {
  struct Onset {
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> firstFrame, tone;
    std::vector<float> left;  // the left channel gathered until there is enough to judge
  };
  const auto measure = [&](int delayMs) -> double {
    auto onset = std::make_shared<Onset>();
    media::Renderers renderers;
    renderers.output = media::Renderers::Output::Headless;
    renderers.videoFrameTap = [onset] {
      std::lock_guard lock(onset->mutex);
      if (!onset->firstFrame) onset->firstFrame = std::chrono::steady_clock::now();
    };
    renderers.audioTap = [onset](std::span<const float> samples, int channels, int rate) {
      if (channels < 1) return;
      std::lock_guard lock(onset->mutex);
      // Buffers may be short (10 ms): the tone is judged on 1024 samples at a time.
      for (std::size_t i = 0; i < samples.size(); i += channels) onset->left.push_back(samples[i]);
      if (onset->left.size() < 1024) return;
      double energy = 0;
      for (float sample : onset->left) energy += double(sample) * sample;
      const bool tone =
          energy / onset->left.size() >= 1e-4 && media::DominantTone(onset->left, rate) == zr::fixtures::kTrack1Tone;
      onset->left.clear();
      if (tone && !onset->tone) onset->tone = std::chrono::steady_clock::now();
    };
    player.SetRenderers(renderers);
    EXPECT_EQ(player.Play(Extra().zrvLateTone.string(), 0, 0, delayMs, 10), 1);
    if (delayMs != 0) {
      auto* switcher = dynamic_cast<media::AudioSwitcher*>(player.Graph()->FindPart("Audio Switcher").get());
      EXPECT_NE(switcher, nullptr);
      if (switcher) {
        EXPECT_EQ(switcher->TimeShift(), -delayMs * 10'000LL);
      }
    }
    const bool heard = media::WaitUntil([&] {
      std::lock_guard lock(onset->mutex);
      return onset->tone.has_value();
    }, 20s);
    player.Close();
    std::lock_guard lock(onset->mutex);
    EXPECT_TRUE(heard && onset->firstFrame) << "delay " << delayMs;
    if (!heard || !onset->firstFrame) return 0;
    return std::chrono::duration<double, std::milli>(*onset->tone - *onset->firstFrame).count();
  };
  const double plain = measure(0);
  const double shifted = measure(1000);
  // 3000 ms and 2000 ms on an idle machine; a late tap only makes either later.
  EXPECT_GT(plain, 2500) << "shifted " << shifted;
  EXPECT_LT(shifted, plain - 500) << "plain " << plain;
}

TEST_F(Engine, PauseRunRewindAndRelativeSeeks) {
  ASSERT_EQ(player.Play(Extra().longMpeg.string(), 0, 0, 0, 10), 1);
  ASSERT_EQ(player.Pause(), 1);
  const double paused = Position();
  std::this_thread::sleep_for(600ms);
  EXPECT_NEAR(Position(), paused, 0.1);
  ASSERT_EQ(player.Run(), 1);
  EXPECT_TRUE(media::WaitUntil([&] { return Position() > paused + 0.3; }, 5s));

  const auto settle = [&](double from, double to) {
    return media::WaitUntil([&] { const double p = Position(); return p >= from && p <= to; }, 5s);
  };
  double before = Position();
  ASSERT_EQ(player.SeekRelative(8000), 1);
  EXPECT_TRUE(settle(before + 7.5, before + 9.5)) << Position();
  before = Position();
  ASSERT_EQ(player.SeekRelative(-8000), 1);
  EXPECT_TRUE(settle(before - 8.5, before - 6.5)) << Position();
  // Back beyond the start lands at the start; forward past the end does not move.
  ASSERT_EQ(player.SeekRelative(-8000), 1);
  EXPECT_TRUE(settle(0, 1.5)) << Position();
  before = Position();
  EXPECT_EQ(player.SeekRelative(30000), 0);
  EXPECT_NEAR(Position(), before, 1.0);

  player.SetPosition(12);
  EXPECT_TRUE(settle(11.5, 13.5)) << Position();
  ASSERT_EQ(player.Rewind(), 1);
  EXPECT_TRUE(settle(0, 1.5)) << Position();
  double duration = 0;
  ASSERT_EQ(player.GetDuration(&duration), 1);
  EXPECT_NEAR(duration, 20, 0.5);
  EXPECT_EQ(Heard(), 440);
}

TEST_F(Engine, TheEndOfASongIsPostedWithItsTagAndReleasesTheGraph) {
  ASSERT_EQ(player.Play(media().wav440.string(), 0, 0, 0, 10), 1);
  ASSERT_TRUE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventComplete, 10s));
  const auto end = owner.Messages().back();
  EXPECT_TRUE(player.IsCurrentNotice(end.wParam, end.lParam));
  EXPECT_EQ(player.HandleGraphEvent(), media::kEventComplete);
  EXPECT_EQ(player.Graph(), nullptr);
  EXPECT_EQ(player.HandleGraphEvent(), 0);
  double position;
  EXPECT_EQ(player.GetPosition(&position), 0);
}

// The tracks (3 s) end before the video and its own audio (6 s): the video plays on to its end,
// and then the song completes (it used to stall for good once the tracks had ended).
TEST_F(Engine, ASongWhoseVideoOutlastsItsTracksPlaysToTheVideosEnd) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(player.Play(media().zrv.string(), 0, 0, 0, 10), 1);
  ASSERT_TRUE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventComplete, 30s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 5s);  // not at the tracks' end
  EXPECT_FALSE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventErrorAbort, 0ms));
}

TEST_F(Engine, ALateEndNoticeOfTheLastSongDoesNotEndTheNext) {
  ASSERT_EQ(player.Play(media().wav440.string(), 0, 0, 0, 10), 1);
  ASSERT_TRUE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventComplete, 10s));
  const auto stale = owner.Messages().back();
  // The next song starts before the owner got round to the notice.
  ASSERT_EQ(player.Play(Extra().longMpeg.string(), 0, 0, 0, 10), 1);
  EXPECT_FALSE(player.IsCurrentNotice(stale.wParam, stale.lParam));
  EXPECT_EQ(player.HandleGraphEvent(), 0);
  ASSERT_NE(player.Graph(), nullptr);
  EXPECT_EQ(Heard(), 440);
}

TEST_F(Engine, ReleasingTwiceAndClosingTwiceAreHarmless) {
  ASSERT_EQ(player.Play(Extra().zrv.string(), 0, 0, 0, 10), 1);
  player.ReleaseGraph();
  player.ReleaseGraph();
  player.Close();
  player.Close();
  EXPECT_EQ(player.Pause(), 0);
  EXPECT_EQ(player.Run(), 0);
  EXPECT_FALSE(player.Reader().IsOpen());
  ASSERT_EQ(player.Play(Extra().zrv.string(), 0, 0, 0, 10), 1);
  EXPECT_EQ(Heard(), 440);
}

TEST_F(Engine, HardwareModeRefusesAContainerWithoutTheDecoderFilterBeforeTouchingTheGraph) {
  ASSERT_EQ(player.Play(media().wav440.string(), 0, 0, 0, 10), 1);
  media::Graph* playing = player.Graph();
  player.SetDecoderOptions(1, 0, 0, 0);
  const std::string upper = (Extra().zrvAudioOnly.parent_path() / "SONG.ZRV").string();
  EXPECT_EQ(player.Play(upper, 0, 0, 0, 10), 0);
  EXPECT_EQ(player.Graph(), playing);
  EXPECT_EQ(Heard(), 440);
}

TEST_F(Engine, VideoWindowTakesTheRectangleAndIsShownToTheOwner) {
  player.SetVideoRect(5, 6, 640, 480);
  ASSERT_EQ(player.Play(Extra().zrv.string(), 0, 0, 0, 10), 1);
  media::VideoWindowState state = owner.LastWindow();
  EXPECT_EQ(state.left, 5);
  EXPECT_EQ(state.width, 640);
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.cursorHidden);
  player.SetCursorVisible(1);
  EXPECT_FALSE(owner.LastWindow().cursorHidden);
  player.SetFullScreen(1);
  EXPECT_TRUE(owner.LastWindow().fullScreen);
  player.SetFullScreen(0);
  EXPECT_FALSE(owner.LastWindow().fullScreen);
  player.Stop();
  EXPECT_FALSE(owner.LastWindow().visible);
}

TEST_F(Engine, CardPlaysAPushedZrdAndPostsItsEnd) {
  zr::card::SimulatedCard card;
  player.SetDecoderOptions(1, 1, 1, 1);
  ASSERT_EQ(player.Play(media().zrd.string(), 0, 0, 0, 3), 1);
  EXPECT_TRUE(player.CardActive());
  // The first song reads the card's volume (80) by one step up, then adds the song's value.
  EXPECT_EQ(card.Property(0, zr::card::kPropVolume) & 0xFFFF, 82 + 3);
  ASSERT_TRUE(owner.WaitFor(WM_GRAPHNOTIFY, kCardEndWParam, 30s));
  const auto end = owner.Messages().back();
  EXPECT_EQ(end.lParam, kCardEndLParam);
  EXPECT_TRUE(player.IsCurrentNotice(end.wParam, end.lParam));
  EXPECT_GT(card.VideoFramesPlayed(), 0u);
  double position = 0, duration = 0;
  ASSERT_EQ(player.GetPosition(&position), 1);
  ASSERT_EQ(player.GetDuration(&duration), 1);
  EXPECT_GT(position, 0.9 * duration);
  EXPECT_EQ(player.SeekRelative(-8000), 0);  // no seeking on the card

  // The next song's volume value moves the percent by the difference, within 0..100.
  ASSERT_EQ(player.Play(media().zrd.string(), 0, 0, 0, 5), 1);
  EXPECT_EQ(card.Property(0, zr::card::kPropVolume) & 0xFFFF, 87);
  EXPECT_FALSE(player.IsCurrentNotice(end.wParam, end.lParam));  // the last song's end
  ASSERT_EQ(player.Play(media().zrd.string(), 0, 0, 0, 500), 1);
  EXPECT_EQ(card.Property(0, zr::card::kPropVolume) & 0xFFFF, 100);
  player.Close();
  EXPECT_FALSE(card.DriverOpen());
}

TEST_F(Engine, CardTakesPlainMpegFilesAsFileStreams) {
  zr::card::SimulatedCardOptions options;
  options.output = zr::card::CardOutput::kNone;
  zr::card::SimulatedCard card(options);
  player.SetDecoderOptions(1, 1, 1, 1);
  ASSERT_EQ(player.Play(media().mpeg2.string(), 0, 0, 0, 10), 1);
  EXPECT_TRUE(player.CardActive());
  EXPECT_EQ(player.Kind(), CMediaPlayer::kPlain);
  bool registered = false;
  for (const auto& call : card.DriverCalls())
    registered |= call.command() == zr::card::kCmdRegisterCallback && call.code() == zr::card::kRegisterEventCallback;
  EXPECT_TRUE(registered);
  // Track switching on a generation-3 card picks the stream, exchanged by the swap flag.
  EXPECT_EQ(player.SwitchTrack(0), 2);
  EXPECT_EQ(card.AudioStream(), 1);
}

TEST_F(Engine, CardVolumeSteps) {
  zr::card::SimulatedCardOptions options;
  options.output = zr::card::CardOutput::kNone;
  options.volume = 1;
  zr::card::SimulatedCard card(options);
  player.SetDecoderOptions(1, 1, 1, 1);
  ASSERT_EQ(player.Play(media().zrd.string(), 0, 0, 0, 0), 1);
  struct Step {
    int steps, percentBefore, result;
  };
  for (const Step& s : {Step{-1, 1, 0}, Step{+1, 100, 50}, Step{-3, 50, 22}}) {
    card.ClearRecords();
    // Put the card at the level the step starts from.
    CDecoderDriver::Send(zr::card::kCmdSetProperty, 0, zr::card::kPropVolume, s.percentBefore * 65537);
    EXPECT_EQ(player.StepVolume(s.steps), s.result) << s.steps << " at " << s.percentBefore;
  }
}

TEST_F(Engine, HardwareDecoderModeTalksToTheDecodersInterfaces) {
  zr::card::SimulatedCardOptions options;
  options.output = zr::card::CardOutput::kNone;
  zr::card::SimulatedCard card(options);
  player.SetDecoderOptions(1, 1, 1, 0);  // the decoder filter, but not the card's driver
  player.SetTvMode(1, 1);
  ASSERT_EQ(player.Play(media().zrd.string(), 0, 0, 0, 10), 1);
  EXPECT_FALSE(player.CardActive());
  EXPECT_NE(player.Graph()->FindPart(zr::card::kHardwareDecoderName), nullptr);
  EXPECT_EQ(player.Graph()->FindPart("Video Renderer"), nullptr);
  EXPECT_EQ(player.Graph()->FindPart("Audio Switcher"), nullptr);
  const auto called = [&](std::string_view iid, int method, std::intptr_t value) {
    for (const auto& call : card.InterfaceCalls())
      if (call.iid == iid && call.method == method && !call.args.empty() && call.args[0] == value) return true;
    return false;
  };
  EXPECT_TRUE(called(zr::card::kDecoderDisplayIid, zr::card::kDisplaySetShape, 5625));  // wide screen
  EXPECT_EQ(player.SwitchTvOutput(0), 2);
  EXPECT_TRUE(called(zr::card::kDecoderDisplayIid, zr::card::kDisplaySetTvSystem, 0));
  EXPECT_EQ(player.SwitchTvOutput(1), 1);
  EXPECT_TRUE(called(zr::card::kDecoderDisplayIid, zr::card::kDisplaySetTvSystem, 3));  // PAL
  EXPECT_EQ(player.SeekRelative(8000), 0);
}

TEST_F(Engine, AGraphSongAfterACardSongLeavesNothingOpenOnTheCard) {
  zr::card::SimulatedCard card;
  player.SetDecoderOptions(1, 1, 1, 1);
  ASSERT_EQ(player.Play(media().zrd.string(), 0, 0, 0, 10), 1);
  ASSERT_TRUE(player.CardActive());
  player.SetDecoderOptions(0, 0, 0, 0);
  ASSERT_EQ(player.Play(Extra().zrv.string(), 0, 0, 0, 10), 1);
  EXPECT_FALSE(player.CardActive());
  EXPECT_FALSE(card.DriverOpen());
  EXPECT_EQ(card.OpenStreams(), 0u);
  // Track switch and position act on the graph: the tone changes, the position is in seconds.
  EXPECT_EQ(Heard(), 440);
  EXPECT_EQ(player.SwitchTrack(0), 2);
  EXPECT_EQ(Heard(), 880);
  EXPECT_GE(Position(), 0);
  EXPECT_LT(Position(), 15);
  player.Close();
  EXPECT_EQ(player.Graph(), nullptr);
  EXPECT_FALSE(player.Reader().IsOpen());
}

TEST_F(Engine, MuteSilencesTheCardAndTheDecoderAndPlayKeepsAMuteSetBefore) {
  struct Case {
    const char* what;
    int useCardDriver;  // 1: the card plays the stream; 0: the graph with the hardware decoder
    bool mutedBefore;
  };
  const Case cases[] = {
      {"card", 1, false}, {"card, muted before", 1, true},
      {"decoder", 0, false}, {"decoder, muted before", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zr::card::SimulatedCardOptions options;
    options.output = zr::card::CardOutput::kNone;
    zr::card::SimulatedCard card(options);
    CMediaPlayer engine;
    engine.SetRenderers(media::HeadlessWith(meter));
    engine.SetOwnerWindow(&owner);
    engine.SetDecoderOptions(1, 1, 1, c.useCardDriver);
    // The level the card or the decoder was last given.
    const auto level = [&]() -> long {
      if (c.useCardDriver) return static_cast<long>(card.Property(0, zr::card::kPropVolume) & 0xFFFF);
      long last = -1;
      for (const auto& call : card.InterfaceCalls())
        if (call.iid == zr::card::kDecoderVolumeIid && call.method == zr::card::kVolumeSetC && !call.args.empty())
          last = static_cast<long>(call.args[0]);
      return last;
    };
    if (c.mutedBefore) engine.SetMute(1);
    ASSERT_EQ(engine.Play(media().zrd.string(), 0, 0, 0, 10), 1);
    EXPECT_EQ(engine.CardActive(), c.useCardDriver == 1);
    if (c.mutedBefore) {
      EXPECT_EQ(level(), 0);
      engine.SetMute(0);
    }
    const long playing = level();
    EXPECT_GT(playing, 0);
    engine.SetMute(1);
    EXPECT_EQ(level(), 0);
    engine.SetMute(0);
    EXPECT_EQ(level(), playing);
    engine.Close();
  }
}

// The song file is replaced (written under another name and renamed over it) while it plays: the
// engine goes on with the file it opened, to its end, through seeks and a track switch.
TEST_F(Engine, ASongFileReplacedWhilePlayingPlaysTheFirstFileToItsEnd) {
  zr::fixtures::ScratchFolder folder("engine_replaced");
  const std::filesystem::path song = folder / "song.zrv";
  std::filesystem::copy_file(Extra().zrv, song);
  ASSERT_EQ(player.Play(song.string(), 0, 0, 0, 10), 1);
  EXPECT_EQ(Heard(), 440);

  const std::filesystem::path next = folder / "song.zrv.new";
  std::filesystem::copy_file(Extra().zrvSwapped, next);  // its track 1 is 880 Hz, track 2 440 Hz
  std::filesystem::rename(next, song);

  ASSERT_EQ(player.Rewind(), 1);  // the rings refill from the start
  EXPECT_EQ(Heard(), 440);
  EXPECT_EQ(player.SwitchTrack(0), 2);
  EXPECT_EQ(Heard(), 880);
  EXPECT_EQ(player.SwitchTrack(0), 1);
  // To the end: every stretch heard is the first file's track 1, and the song completes.
  const auto end = std::chrono::steady_clock::now() + 40s;
  int stretches = 0;
  while (!owner.WaitFor(WM_GRAPHNOTIFY, media::kEventComplete, 0ms) && std::chrono::steady_clock::now() < end) {
    meter.Reset();
    const int tone = meter.Dominant(0, 2s);
    if (tone < 0) continue;  // no fresh audio: the end is near
    ++stretches;
    EXPECT_EQ(tone, 440) << "stretch " << stretches;
  }
  EXPECT_GT(stretches, 3);
  EXPECT_TRUE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventComplete, 0ms));
  EXPECT_FALSE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventErrorAbort, 0ms));
}

// The disk stops answering mid-song: once the read-ahead rings run dry, the read that times out
// ends the song with an error (event 3), never as a completed song.
TEST_F(Engine, AStalledReadAheadEndsTheSongWithAnErrorNotAsComplete) {
  struct Stall {
    std::mutex mutex;
    std::condition_variable released;
    bool on = false;
  };
  auto stall = std::make_shared<Stall>();
  CSongFileReader::ReadSeam seam;
  seam.read = [stall](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
    {
      std::unique_lock lock(stall->mutex);
      stall->released.wait_for(lock, 25s, [&] { return !stall->on; });
    }
    return ::pread(fd, buffer, count, offset);
  };
  seam.serveLimit = 2s;
  player.Reader().SetReadSeamForTesting(seam);
  const auto release = [&] {
    {
      std::lock_guard lock(stall->mutex);
      stall->on = false;
    }
    stall->released.notify_all();
  };
  struct ReleaseAtEnd {
    std::function<void()> release;
    ~ReleaseAtEnd() { release(); }
  } releaseAtEnd{release};

  ASSERT_EQ(player.Play(Extra().zrv.string(), 0, 0, 0, 10), 1);
  EXPECT_EQ(Heard(), 440);
  {
    std::lock_guard lock(stall->mutex);
    stall->on = true;
  }
  EXPECT_TRUE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventErrorAbort, 30s));
  EXPECT_FALSE(owner.WaitFor(WM_GRAPHNOTIFY, media::kEventComplete, 0ms));
  EXPECT_GT(player.Reader().ServeFailures(), 0u);
  release();
  player.Close();
}
