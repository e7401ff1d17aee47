// The player as a guest uses it, on a venue made by the installer's tool: the selection screen's
// window and plain class over the main window, the real engine on headless sinks and the
// in-memory mixer. Keys walk the menus to a language list, turn its pages, pick rows that then
// play one after another, and the playback keys act on what is heard. Run in both screen modes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/media/parts.h"
#include "platform/system/message_box.h"
#include "player/app/song_select_screen_adapter.h"
#include "shared/records/setup_table.h"
#include "support/engine_window.h"
#include "support/sqlcipher_shell.h"
#include "tests/shared/fixtures/media_fixtures.h"

using namespace zr::player::testing;
using namespace std::chrono_literals;
using zr::records::SongRecord;

namespace {

struct ScreenMode {
  const char* name;
  std::vector<MonitorInfo> monitors;
  bool bigMenu;
};

const ScreenMode kWindowed{"Windowed", {{{0, 0, 1024, 768}, true}}, false};
// A second monitor takes the video; the screen covers the first.
const ScreenMode kBigMenu{"BigMenu", {{{0, 0, 800, 600}, true}, {{800, 0, 1824, 768}, false}}, true};

// Names the mode in gtest's messages.
void PrintTo(const ScreenMode& mode, std::ostream* out) { *out << mode.name; }

std::u16string U16(const std::string& text) { return zr::text::Utf8ToUtf16(text); }

class PlayerWalk : public ::testing::TestWithParam<ScreenMode> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zr::fixtures::HaveFfmpeg());
    const auto& engineMedia = zr::fixtures::EngineMedia();
    const auto& media = zr::fixtures::MediaFixtures();
    ASSERT_TRUE(engineMedia.ok && media.ok);

    // The venue as the installer makes it (database, default skin, sounds); its registry entry
    // goes to a configuration folder of this run.
    ::setenv("XDG_CONFIG_HOME", (venue_.Path() / "config").c_str(), 1);
    ASSERT_TRUE(zr::fixtures::RunProgram(
        {std::string(ZR_TEST_BINARY_DIR) + "/tools/make-venue/make-venue", venue_.Path().string()}));

    // Thirteen songs of language 1 in play-count order 100001 to 100013, two of language 0.
    // The first has the two tone tracks (10 s), the second is a 3 s tone, the third a 20 s
    // MPEG: room for the jumps.
    namespace fs = std::filesystem;
    fs::copy_file(engineMedia.zrvAudioOnly, venue_.Path() / "ZRBack.zrv");
    fs::copy_file(engineMedia.zrv, venue_.Path() / "Song" / "100001.zrv");
    fs::copy_file(media.wav440, venue_.Path() / "Song" / "tone440.wav");
    fs::copy_file(engineMedia.longMpeg, venue_.Path() / "Song" / "long.mpg");
    std::string sql = "insert into Song (SongID, Name, Singer, PY, FileName, Lang, DBCount) values ";
    for (int i = 1; i <= 15; ++i) {
      const std::string id = std::to_string(100000 + i);
      const std::string file = i == 2 ? "D:\\Songs\\tone440.wav" : i == 3 ? "D:\\Songs\\long.mpg" : id + ".zrv";
      sql += (i > 1 ? ", ('" : "('") + id + "', '歌" + std::to_string(i) + "', '歌手', 'G', '" + file + "', " +
             (i <= 13 ? "1" : "0") + ", " + std::to_string(100 - i) + ")";
    }
    ASSERT_TRUE(venue_.Run(U16(sql)));
    zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(venue_.Database());
    settings.Other.UseMenuBuffer = 0;    // every list page is queried
    settings.Other.ShowHelpAtStart = 0;  // no tip over the run
    ASSERT_TRUE(zr::records::SaveOtherSettings(venue_.Database(), settings.Other));
    venue_.CloseDatabase();

    engine_.Player().SetRenderers(media::HeadlessWith(meter_));
    window_.monitors = GetParam().monitors;
    PlayerParts parts;
    parts.window = &window_;
    parts.timers = &timers_;
    parts.engine = &engine_;
    parts.mixers = &mixers_;
    parts.programFolder = venue_.Folder();
    parts.machineIdentifier = "walk";
    parts.closeWaitMs = 0;
    parts.makeSelectScreen = [this](CZRPlayerDlg& owner) {
      auto made = std::make_unique<CSongSelectScreen>(owner);
      screen_ = made.get();
      return made;
    };
    dialog_ = std::make_unique<CZRPlayerDlg>(std::move(parts));
    ASSERT_TRUE(dialog_->OnInitDialog());
    ASSERT_NE(screen_, nullptr);
  }
  void TearDown() override {
    dialog_.reset();
    ::unsetenv("XDG_CONFIG_HOME");
  }

  void Press(int key) { dialog_->OnKeyDown(key); }
  int Slot(std::size_t slot) const { return dialog_->KeySettings().Keys[slot]; }
  zr::player::CSongSelectDlg& Select() { return screen_->Dialog(); }
  std::u16string PopupText() {
    const auto& texts = dialog_->StatusPopup().Texts();
    return texts.empty() ? u"" : texts[0].text;
  }
  std::vector<std::u16string> PageIds() {
    std::vector<std::u16string> ids;
    for (const SongRecord& s : Select().PageSongs()) ids.push_back(s.SongID);
    return ids;
  }
  std::vector<std::u16string> StripTexts() {
    std::vector<std::u16string> texts;
    for (const auto& item : Select().StripItems()) {
      if (item.kind == zr::player::CanvasItem::Text) texts.push_back(item.text);
    }
    return texts;
  }
  zr::widgets::ColorRef ColourOf(const std::u16string& name) {
    for (const auto& item : Select().PageItems()) {
      if (item.kind == zr::player::CanvasItem::Text && item.text == name) return item.colour;
    }
    return zr::widgets::ColorRef{0x1234};
  }
  bool WaitForState(PlayState state, std::chrono::milliseconds limit) {
    return window_.WaitForState(*dialog_, state, limit);
  }
  int Heard() { return HeardTone(meter_); }
  double Position() { return SettledPosition(engine_); }

  TestVenue venue_{std::string("walk_") + GetParam().name, false};
  zr::system::RecordingMessageBoxes boxes_;  // the big menu's advice on the screens
  Log log_;
  EngineMessageWindow window_{log_};
  FakeTimers timers_{log_};
  CMediaPlayerEngine engine_;
  std::shared_ptr<zr::audio::MemoryMixerState> mixerState_ = zr::audio::MemoryMixerState::Standard();
  zr::audio::CMemoryMixerSystem mixers_{mixerState_};
  media::ToneMeter meter_;
  CSongSelectScreen* screen_ = nullptr;
  std::unique_ptr<CZRPlayerDlg> dialog_;
};

TEST_P(PlayerWalk, KeysWalkToAListWhoseRowsPlayAndThePlaybackKeysAct) {
  using namespace zr::records;
  zr::player::CSongSelectDlg& select = Select();
  ASSERT_EQ(dialog_->BigMenu(), GetParam().bigMenu);
  ASSERT_EQ(dialog_->State(), StateBackground);
  EXPECT_NE(Heard(), 0);  // the background music

  // Windowed, the first key only shows the screen; the big menu is always shown.
  if (!GetParam().bigMenu) {
    EXPECT_FALSE(screen_->Shown());
    Press('1');
    EXPECT_EQ(select.CurrentLevel(), 0);
  }
  EXPECT_TRUE(screen_->Shown());
  EXPECT_TRUE(screen_->Window().isVisible());
  Press('1');  // languages
  EXPECT_EQ(select.CurrentLevel(), 1);
  Press('2');  // language 1
  ASSERT_EQ(select.CurrentLevel(), 2);
  ASSERT_EQ(select.Level(2).EndType, EndSongList);

  // The page shows what the same statement gives in the shell.
  const std::vector<std::u16string> shell = zr::player_test::ShellFirstColumn(
      venue_.Path() / "Tarvo.dat", zr::settings::CVenueSettings(venue_.Path() / "ZR.ini").DatabasePassword(),
      "select SongID from song where Lang=1   order by DBCount desc");
  ASSERT_EQ(shell.size(), 13u);
  const std::vector<std::u16string> page1(shell.begin(), shell.begin() + 6);
  const std::vector<std::u16string> page2(shell.begin() + 6, shell.begin() + 12);
  const std::vector<std::u16string> page3{shell[12]};
  EXPECT_EQ(PageIds(), page1);
  EXPECT_EQ(select.PageCounter(), u"1/3");

  // The page keys, wrapping at both ends with their popups.
  const struct {
    std::size_t slot;
    int page;
    const std::vector<std::u16string>& ids;
    std::u16string popup;
  } turns[] = {
      {KeyPageDown, 2, page2, u""},       {KeyPageDown, 3, page3, u""},       {KeyPageDown, 1, page1, u"到底啦"},
      {KeyPageUp, 3, page3, u"到顶啦"}, {KeyPageDown, 1, page1, u"到底啦"},
  };
  for (const auto& turn : turns) {
    Press(Slot(turn.slot));
    EXPECT_EQ(select.PageNumber(), turn.page);
    EXPECT_EQ(PageIds(), turn.ids);
    EXPECT_EQ(PopupText(), turn.popup) << "to page " << turn.page;
  }

  // Two rows picked from the page turn yellow.
  const SongRecord first = select.PageSongs()[0], second = select.PageSongs()[1], third = select.PageSongs()[2];
  Press('1');
  Press('2');
  EXPECT_EQ(ColourOf(first.Name), zr::player::kYellow);
  EXPECT_EQ(ColourOf(second.Name), zr::player::kYellow);
  EXPECT_EQ(ColourOf(third.Name), zr::player::kWhite);

  // Timer 1 plays them one after another; the strip shows now playing and next.
  timers_.Advance(500);
  ASSERT_EQ(dialog_->State(), StatePlaying);
  EXPECT_EQ(dialog_->GetCurrentSong().SongID, first.SongID);
  EXPECT_EQ(StripTexts(), (std::vector<std::u16string>{first.Name, second.Name}));
  EXPECT_EQ(ColourOf(first.Name), zr::player::kWhite);
  EXPECT_EQ(ColourOf(second.Name), zr::player::kYellow);
  // The vocal key switches the track heard and names the one now playing.
  const int tone = Heard();
  ASSERT_TRUE(tone == 440 || tone == 880) << tone;
  Press(Slot(KeyVocal));
  const int switched = Heard();
  EXPECT_EQ(switched, tone == 440 ? 880 : 440);
  EXPECT_EQ(PopupText(), switched == 880 ? u"伴 唱" : u"原 唱");

  ASSERT_TRUE(WaitForState(StateIdle, 30s));
  timers_.Advance(500);
  ASSERT_EQ(dialog_->State(), StatePlaying);
  EXPECT_EQ(dialog_->GetCurrentSong().SongID, second.SongID);
  EXPECT_EQ(StripTexts(), (std::vector<std::u16string>{second.Name, u"请点播"}));
  EXPECT_EQ(Heard(), 440);

  // The queue is empty: the background music returns.
  ASSERT_TRUE(WaitForState(StateIdle, 30s));
  timers_.Advance(500);
  EXPECT_EQ(dialog_->State(), StateBackground);
  EXPECT_EQ(StripTexts(), (std::vector<std::u16string>{u"背景音乐", u"请点播"}));
  EXPECT_NE(Heard(), 0);

  // A third pick for the playback keys.
  Press('3');
  EXPECT_EQ(ColourOf(third.Name), zr::player::kYellow);
  timers_.Advance(500);
  ASSERT_EQ(dialog_->State(), StatePlaying);
  ASSERT_EQ(dialog_->GetCurrentSong().SongID, third.SongID);

  // Pause holds the position until resumed.
  Press(Slot(KeyPause));
  EXPECT_EQ(dialog_->State(), StatePaused);
  EXPECT_EQ(PopupText(), u"暂 停");
  const double paused = Position();
  std::this_thread::sleep_for(500ms);  // time that must not move the position
  EXPECT_NEAR(Position(), paused, 0.15);
  Press(Slot(KeyPause));
  EXPECT_EQ(dialog_->State(), StatePlaying);
  EXPECT_EQ(PopupText(), u"播 放");
  EXPECT_TRUE(media::WaitUntil([&] { return Position() > paused + 0.3; }, 10s));

  // Jumps of 8 s land within a second; stop is refused for 3 s after the last.
  const double before = Position();
  Press(Slot(KeyForward));
  EXPECT_EQ(PopupText(), u"快进8秒");
  const double ahead = Position();
  EXPECT_NEAR(ahead, before + 8, 1.0);
  Press(Slot(KeyRewind));
  EXPECT_EQ(PopupText(), u"快退8秒");
  EXPECT_NEAR(Position(), std::max(0.0, ahead - 8), 1.0);
  Press(Slot(KeyStop));
  timers_.Advance(2999);
  Press(Slot(KeyStop));
  EXPECT_EQ(dialog_->State(), StatePlaying);
  EXPECT_EQ(PopupText(), u"快退8秒");
  timers_.Advance(1);
  EXPECT_FALSE(dialog_->SeekLocked());

  // Replay goes back to the start.
  ASSERT_GT(Position(), 0.5);
  Press(Slot(KeyReplay));
  EXPECT_EQ(PopupText(), u"重 唱");
  EXPECT_LT(Position(), 0.5);
  EXPECT_EQ(dialog_->State(), StatePlaying);

  // The volume and microphone bars show the in-memory mixer's levels (1310 a step).
  zr::audio::MemoryLine& master = *mixerState_->Find(zr::audio::kDestinationSpeakers);
  zr::audio::MemoryLine& wave = *mixerState_->Find(zr::audio::kSourceWaveOut);
  zr::audio::MemoryLine& mic = *mixerState_->Find(zr::audio::kSourceMicrophone);
  master.volume = {25 * 1310, 25 * 1310};
  wave.volume = {10 * 1310, 10 * 1310};
  mic.volume = {49 * 1310, 49 * 1310};
  COsdPopupDlg& popup = dialog_->StatusPopup();
  const struct {
    std::size_t slot;
    const char16_t* caption;
    int barLeft;  // where the bar starts after the caption
    int level;
    unsigned masterVolume, waveVolume, micVolume;
  } steps[] = {
      {KeyVolumeUp, u"音量", 88, 26, 26 * 1310, 11 * 1310, 49 * 1310},
      {KeyVolumeDown, u"音量", 88, 25, 25 * 1310, 10 * 1310, 49 * 1310},
      {KeyMicUp, u"麦克风", 123, 50, 25 * 1310, 10 * 1310, 50 * 1310},
      {KeyMicUp, u"麦克风", 123, 50, 25 * 1310, 10 * 1310, 65535},  // the top end
      {KeyMicDown, u"麦克风", 123, 49, 25 * 1310, 10 * 1310, 65535 - 1310},
  };
  for (const auto& step : steps) {
    Press(Slot(step.slot));
    EXPECT_EQ(master.volume[0], step.masterVolume);
    EXPECT_EQ(wave.volume[0], step.waveVolume);
    EXPECT_EQ(mic.volume[0], step.micVolume);
    ASSERT_EQ(popup.Texts().size(), 2u);
    EXPECT_EQ(popup.Texts()[0].text, step.caption);
    EXPECT_EQ(popup.Texts()[1].text, U16(std::to_string(step.level)));
    EXPECT_EQ(popup.Bar(),
              COsdPopupDlg::BarFill(popup.BarRect().Width(), popup.BarRect().Height(), step.barLeft, step.level));
  }

  // Mute: speakers and microphone together, and back.
  Press(Slot(KeyMute));
  EXPECT_EQ(master.mute, 1u);
  EXPECT_EQ(mic.mute, 1u);
  EXPECT_EQ(PopupText(), u"静音开");
  Press(Slot(KeyMute));
  EXPECT_EQ(master.mute, 0u);
  EXPECT_EQ(mic.mute, 0u);
  EXPECT_EQ(PopupText(), u"静音关");

  // Stop, and the background music once more.
  Press(Slot(KeyStop));
  EXPECT_EQ(dialog_->State(), StateIdle);
  EXPECT_EQ(PopupText(), u"停 唱");
  timers_.Advance(500);
  EXPECT_EQ(dialog_->State(), StateBackground);
  EXPECT_EQ(dialog_->SongCounter(), 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayerWalk, ::testing::Values(kWindowed, kBigMenu),
                         [](const ::testing::TestParamInfo<ScreenMode>& info) { return info.param.name; });

}  // namespace
