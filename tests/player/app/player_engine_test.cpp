// The main window on the real engine with headless sinks: queued songs one after another, the
// playback commands heard and measured, and the background music when the queue runs out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/media/parts.h"
#include "platform/system/message_box.h"
#include "support/engine_window.h"
#include "tests/shared/fixtures/media_fixtures.h"

using namespace zr::player::testing;
using namespace std::chrono_literals;
using zr::records::SongRecord;

namespace {

SongRecord Song(std::u16string id, std::u16string file = u"") {
  SongRecord record;
  record.SongID = std::move(id);
  record.Name = u"歌";
  record.FileName = std::move(file);
  return record;
}

class PlayerOnTheEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zr::fixtures::HaveFfmpeg());
    const auto& extra = zr::fixtures::EngineMedia();
    const auto& media = zr::fixtures::MediaFixtures();
    ASSERT_TRUE(extra.ok && media.ok);
    std::filesystem::copy_file(extra.zrvAudioOnly, venue.Path() / "ZRBack.zrv");
    std::filesystem::copy_file(extra.zrv, venue.Path() / "Song" / "100001.zrv");
    std::filesystem::copy_file(media.wav440, venue.Path() / "Song" / "tone440.wav");
    std::filesystem::copy_file(media.wav880, venue.Path() / "Song" / "tone880.wav");

    engine.Player().SetRenderers(media::HeadlessWith(meter));
    PlayerParts parts;
    parts.window = &window;
    parts.timers = &timers;
    parts.engine = &engine;
    parts.mixers = &mixers;
    parts.programFolder = venue.Folder();
    parts.closeWaitMs = 0;
    parts.makeSelectScreen = [this](CZRPlayerDlg&) {
      auto screen = std::make_unique<FakeSelectScreen>(log);
      select = screen.get();
      return screen;
    };
    dialog = std::make_unique<CZRPlayerDlg>(std::move(parts));
    dialog->OnInitDialog();
  }
  void TearDown() override { dialog.reset(); }

  bool WaitForState(PlayState state, std::chrono::milliseconds limit) {
    return window.WaitForState(*dialog, state, limit);
  }
  int Heard() { return HeardTone(meter); }
  double Position() { return SettledPosition(engine); }
  std::u16string PopupText() {
    const auto& texts = dialog->StatusPopup().Texts();
    return texts.empty() ? u"" : texts[0].text;
  }

  TestVenue venue{"engine"};
  zr::system::RecordingMessageBoxes boxes;
  Log log;
  EngineMessageWindow window{log};
  FakeTimers timers{log};
  media::ToneMeter meter;  // before the engine, which plays into it until it goes
  CMediaPlayerEngine engine;
  std::shared_ptr<zr::audio::MemoryMixerState> mixerState = zr::audio::MemoryMixerState::Standard();
  zr::audio::CMemoryMixerSystem mixers{mixerState};
  FakeSelectScreen* select = nullptr;
  std::unique_ptr<CZRPlayerDlg> dialog;
};

}  // namespace

TEST_F(PlayerOnTheEngine, QueuedSongsPlayOneAfterAnotherThenTheBackgroundMusicReturns) {
  ASSERT_EQ(dialog->State(), StateBackground);
  EXPECT_NE(Heard(), 0);  // the background music plays

  select->queue.push_back(Song(u"200001", u"D:\\Songs\\tone440.wav"));
  select->queue.push_back(Song(u"200002", u"D:\\Songs\\tone880.wav"));
  timers.Advance(500);  // a request replaces the background music at once
  ASSERT_EQ(dialog->State(), StatePlaying);
  EXPECT_EQ(dialog->GetCurrentSong().SongID, u"200001");
  EXPECT_EQ(Heard(), 440);

  // The end of the song leaves the player idle; the next tick starts the next request.
  ASSERT_TRUE(WaitForState(StateIdle, 15s));
  timers.Advance(500);
  ASSERT_EQ(dialog->State(), StatePlaying);
  EXPECT_EQ(dialog->GetCurrentSong().SongID, u"200002");
  EXPECT_EQ(Heard(), 880);

  ASSERT_TRUE(WaitForState(StateIdle, 15s));
  timers.Advance(500);
  EXPECT_EQ(dialog->State(), StateBackground);
  EXPECT_EQ(dialog->GetCurrentSong().Name, u"背景音乐");
  EXPECT_NE(Heard(), 0);
  EXPECT_EQ(dialog->SongCounter(), 2);
}

TEST_F(PlayerOnTheEngine, CommandsActOnTheSongThatPlays) {
  select->queue.push_back(Song(u"100001"));
  timers.Advance(500);
  ASSERT_EQ(dialog->State(), StatePlaying);

  // Vocal and backing: the track heard changes with the caption.
  const int first = Heard();
  ASSERT_TRUE(first == 440 || first == 880);
  EXPECT_EQ(dialog->SwitchVocal(), 1);
  const int second = Heard();
  EXPECT_EQ(second, first == 440 ? 880 : 440);
  EXPECT_EQ(PopupText(), second == 880 ? u"伴 唱" : u"原 唱");
  dialog->SwitchVocal();
  EXPECT_EQ(Heard(), first);
  EXPECT_EQ(PopupText(), first == 880 ? u"伴 唱" : u"原 唱");

  // Replay goes back to the start (and gives the steps below the whole song again).
  ASSERT_GT(Position(), 0);
  EXPECT_EQ(dialog->Replay(), 1);
  EXPECT_EQ(PopupText(), u"重 唱");
  EXPECT_LT(Position(), 0.5);

  // Pause holds the position; resume moves on.
  ASSERT_EQ(dialog->TogglePause(), 1);
  EXPECT_EQ(PopupText(), u"暂 停");
  const double paused = Position();
  std::this_thread::sleep_for(600ms);
  EXPECT_NEAR(Position(), paused, 0.15);
  ASSERT_EQ(dialog->TogglePause(), 1);
  EXPECT_EQ(dialog->State(), StatePlaying);
  EXPECT_EQ(PopupText(), u"播 放");
  EXPECT_TRUE(media::WaitUntil([&] { return Position() > paused + 0.3; }, 5s));

  // Seek 8 s forward and back from near the start, each landing within a second; stop is
  // refused for 3 s after each.
  ASSERT_EQ(dialog->Replay(), 1);
  const double before = Position();
  ASSERT_EQ(dialog->Seek(8000), 1);
  EXPECT_EQ(PopupText(), u"快进8秒");
  EXPECT_NEAR(Position(), before + 8, 1.0);
  const double ahead = Position();
  ASSERT_EQ(dialog->Seek(-8000), 1);
  EXPECT_EQ(PopupText(), u"快退8秒");
  EXPECT_NEAR(Position(), std::max(0.0, ahead - 8), 1.0);
  EXPECT_EQ(dialog->Stop(), 0);
  timers.Advance(2999);
  EXPECT_EQ(dialog->Stop(), 0);
  EXPECT_EQ(dialog->State(), StatePlaying);
  timers.Advance(1);
  EXPECT_EQ(dialog->Stop(), 1);
  EXPECT_EQ(dialog->State(), StateIdle);
  EXPECT_EQ(PopupText(), u"停 唱");
}
