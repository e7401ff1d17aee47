// The playback commands of the main window over the fake engine and the in-memory mixer, and
// the popups and the banner they drive.
#include <gtest/gtest.h>

#include "app/player_fakes.h"
#include "platform/system/message_box.h"
#include "shared/records/setup_table.h"

using namespace zr::player::testing;
using zr::popups::DrawnText;
using zr::records::SongRecord;

namespace {

// Only the ID and the name are filled. The IDs used below match files the fixtures create under
// Song/.
SongRecord Song(std::u16string id) {
  SongRecord record;
  record.SongID = std::move(id);
  record.Name = u"歌";
  return record;
}

// Matches whole log lines only, not substrings.
bool Logged(const Log& log, const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }

// A started player over a venue with songs 100001 to 100003 in its song folder.
struct Commands {
  TestVenue venue;
  zr::system::RecordingMessageBoxes boxes;
  std::unique_ptr<PlayerRig> rig;
  // The background file is created before the rig, so after OnInitDialog the player is in
  // StateBackground rather than idle.
  explicit Commands(const std::string& name) : venue(name) {
    venue.Touch("ZRBack.zrv");
    for (const char* id : {"100001", "100002", "100003"}) venue.Touch(std::string("Song/") + id + ".zrv");
    rig = std::make_unique<PlayerRig>(venue.Folder());
    rig->dialog->OnInitDialog();
  }
  CZRPlayerDlg& Dialog() { return *rig->dialog; }
  COsdPopupDlg& Popup() { return rig->dialog->StatusPopup(); }
  // An empty string stands in when the popup has no texts, so checks never index an empty list.
  std::u16string PopupText() { return Popup().Texts().empty() ? u"" : Popup().Texts()[0].text; }
  // Queues a song and lets timer 1 start it.
  void Start(const char16_t* id = u"100001") {
    rig->select->queue.push_back(Song(id));
    // 500 ms is enough for the timer to fire and start the head of the queue.
    rig->Advance(500);
  }
};

}  // namespace

TEST(PlaybackCommands, RefusedOutsideTheirStates) {
  Commands c("refused");
  ASSERT_EQ(c.Dialog().State(), StateBackground);
  // The log is cleared after start-up, so the emptiness check below sees only what the refused
  // commands did.
  c.rig->log.clear();
  EXPECT_EQ(c.Dialog().Replay(), 0);
  EXPECT_EQ(c.Dialog().Stop(), 0);
  EXPECT_EQ(c.Dialog().TogglePause(), 0);
  EXPECT_EQ(c.Dialog().SwitchVocal(), 0);
  EXPECT_EQ(c.Dialog().Seek(8000), 0);
  EXPECT_TRUE(c.rig->log.empty());
  EXPECT_FALSE(c.Popup().Visible());
}

TEST(PlaybackCommands, PauseShowsItsTextUntilResumed) {
  Commands c("pause");
  c.Start();
  ASSERT_EQ(c.Dialog().State(), StatePlaying);
  EXPECT_EQ(c.Dialog().TogglePause(), 1);
  EXPECT_EQ(c.Dialog().State(), StatePaused);
  EXPECT_EQ(c.PopupText(), u"暂 停");
  // The pause text stays up for 10 s, unlike the other texts, which hide after 2 s.
  c.rig->Advance(10000);
  EXPECT_TRUE(c.Popup().Visible());
  EXPECT_EQ(c.Dialog().TogglePause(), 1);
  EXPECT_EQ(c.Dialog().State(), StatePlaying);
  EXPECT_EQ(c.PopupText(), u"播 放");
  // The log is cleared so the checks below see only what hiding the popup caused.
  c.rig->log.clear();
  c.rig->Advance(2000);
  EXPECT_FALSE(c.Popup().Visible());
  // The hidden popup gives the focus and the video back to the main window.
  EXPECT_TRUE(Logged(c.rig->log, "window.TakeFocus"));
  EXPECT_TRUE(Logged(c.rig->log, "engine.ShowVideoWindow"));

  // An engine that cannot pause: the state stays and no text claims a pause.
  c.rig->engine.pauseResult = 0;
  EXPECT_EQ(c.Dialog().TogglePause(), 0);
  EXPECT_EQ(c.Dialog().State(), StatePlaying);
  EXPECT_FALSE(c.Popup().Visible());
}

TEST(PlaybackCommands, SeekShowsItsTextAndLocksStopForThreeSeconds) {
  Commands c("seek");
  c.Start();
  EXPECT_EQ(c.Dialog().Seek(8000), 1);
  EXPECT_EQ(c.PopupText(), u"快进8秒");
  EXPECT_TRUE(c.Dialog().SeekLocked());
  // The stop lock lasts exactly 3000 ms from the seek. At 2990 ms Stop is still refused; 10 ms
  // later the lock is gone.
  c.rig->Advance(2990);
  EXPECT_EQ(c.Dialog().Stop(), 0);
  EXPECT_EQ(c.Dialog().State(), StatePlaying);
  c.rig->Advance(10);
  EXPECT_FALSE(c.Dialog().SeekLocked());
  EXPECT_EQ(c.Dialog().Seek(-8000), 1);
  EXPECT_EQ(c.PopupText(), u"快退8秒");
  // The backward seek takes its own 3 s lock, which must run out before Stop succeeds.
  c.rig->Advance(3000);
  EXPECT_EQ(c.Dialog().Stop(), 1);
  EXPECT_EQ(c.Dialog().State(), StateIdle);
  EXPECT_EQ(c.PopupText(), u"停 唱");

  // A seek the engine refuses (near the end, or on the card) shows nothing and locks nothing.
  c.Start(u"100002");
  // Waiting 2000 ms hides the "停 唱" popup from the stop, so the visibility check reflects only the
  // refused seek.
  c.rig->Advance(2000);
  c.rig->engine.seekResult = 0;
  // Seek still reports 1 when the engine refuses the seek.
  EXPECT_EQ(c.Dialog().Seek(8000), 1);
  EXPECT_FALSE(c.Popup().Visible());
  EXPECT_FALSE(c.Dialog().SeekLocked());
  EXPECT_EQ(c.Dialog().Stop(), 1);
}

TEST(PlaybackCommands, ReplayRewindsOrQueuesTheSongAgainWhenStopped) {
  Commands c("replay");
  c.Start();
  EXPECT_EQ(c.Dialog().Replay(), 1);
  EXPECT_EQ(c.PopupText(), u"重 唱");
  // A successful rewind keeps the same song playing and leaves the queue untouched.
  EXPECT_TRUE(Logged(c.rig->log, "engine.Rewind"));
  EXPECT_EQ(c.Dialog().State(), StatePlaying);
  EXPECT_TRUE(c.rig->select->queue.empty());

  // Without a rewind the song is stopped, goes to the head of the queue and starts again.
  c.rig->engine.rewindResult = 0;
  c.rig->select->queue.push_back(Song(u"100003"));
  // When the rewind fails, Replay returns 0, stops the song and puts it at the front of the queue,
  // ahead of 100003, so the queue size is 2.
  EXPECT_EQ(c.Dialog().Replay(), 0);
  EXPECT_EQ(c.Dialog().State(), StateIdle);
  ASSERT_EQ(c.rig->select->queue.size(), 2u);
  EXPECT_EQ(c.rig->select->queue.front().SongID, u"100001");
  c.rig->Advance(500);
  EXPECT_EQ(c.Dialog().State(), StatePlaying);
  EXPECT_EQ(c.Dialog().GetCurrentSong().SongID, u"100001");

  // While the seek lock refuses the stop, the song plays on and is not queued a second time.
  c.Dialog().Seek(8000);
  EXPECT_EQ(c.Dialog().Replay(), 0);
  EXPECT_EQ(c.Dialog().State(), StatePlaying);
  // Only 100003 remains queued, because the refused stop left 100001 playing.
  EXPECT_EQ(c.rig->select->queue.size(), 1u);
}

TEST(PlaybackCommands, SwitchVocalShowsTheEnginesCaption) {
  Commands c("vocal");
  c.Start();
  EXPECT_EQ(c.Dialog().SwitchVocal(), 1);
  EXPECT_EQ(c.PopupText(), u"伴 唱");
  // A second switch flips back. The caption follows whichever track the engine reports.
  EXPECT_EQ(c.Dialog().SwitchVocal(), 1);
  EXPECT_EQ(c.PopupText(), u"原 唱");
  EXPECT_TRUE(Logged(c.rig->log, "engine.SwitchTrack 0"));
}

TEST(PlaybackCommands, VolumeAndMicrophoneBarsFollowTheMixer) {
  Commands c("volume");
  auto& state = *c.rig->mixerState;
  zr::audio::MemoryLine& master = *state.Find(zr::audio::kDestinationSpeakers);
  zr::audio::MemoryLine& wave = *state.Find(zr::audio::kSourceWaveOut);
  zr::audio::MemoryLine& mic = *state.Find(zr::audio::kSourceMicrophone);
  // Levels are stored as 1310 units per step. 25 * 1310 reads as level 25, and one step up adds
  // 1310 to both master and wave.
  master.volume = {25 * 1310, 25 * 1310};
  wave.volume = {10 * 1310, 10 * 1310};
  mic.volume = {49 * 1310, 49 * 1310};

  EXPECT_EQ(c.Dialog().StepVolume(+1), 1);
  EXPECT_EQ(master.volume[0], 26u * 1310);
  EXPECT_EQ(wave.volume[0], 11u * 1310);
  EXPECT_EQ(c.Popup().Texts()[0].text, u"音量");
  EXPECT_EQ(c.Popup().Texts()[1].text, u"26");
  EXPECT_TRUE(c.Popup().BarMode());
  // The bar must match BarFill over the bar rectangle for level 26.
  EXPECT_EQ(c.Popup().Bar(), COsdPopupDlg::BarFill(c.Popup().BarRect().Width(), c.Popup().BarRect().Height(), 88, 26));

  c.Dialog().StepVolume(-1);
  EXPECT_EQ(c.Popup().Texts()[1].text, u"25");

  EXPECT_EQ(c.Dialog().StepMic(+1), 1);
  EXPECT_EQ(c.Popup().Texts()[0].text, u"麦克风");
  EXPECT_EQ(c.Popup().Texts()[1].text, u"50");
  c.Dialog().StepMic(+1);
  // From level 49, one step reaches 50 * 1310 = 65500. The next step would pass 65535 and is held
  // there, and 65535 still reads as level 50.
  EXPECT_EQ(mic.volume[0], 65535u);
  EXPECT_EQ(c.Popup().Texts()[1].text, u"50");
  // Level popups hide after 2000 ms.
  c.rig->Advance(2000);
  EXPECT_FALSE(c.Popup().Visible());
}

TEST(PlaybackCommands, MuteSwitchesBothLinesAndTellsOnlyWhatItDid) {
  Commands c("mute");
  auto& state = *c.rig->mixerState;
  // Mute switches the speakers and the microphone together.
  EXPECT_EQ(c.Dialog().ToggleMute(1), 1);
  EXPECT_EQ(state.Find(zr::audio::kDestinationSpeakers)->mute, 1u);
  EXPECT_EQ(state.Find(zr::audio::kSourceMicrophone)->mute, 1u);
  EXPECT_EQ(c.PopupText(), u"静音开");
  c.rig->Advance(5000);
  EXPECT_TRUE(c.Popup().Visible());  // stays until the next popup
  EXPECT_EQ(c.Dialog().ToggleMute(1), 1);
  EXPECT_EQ(state.Find(zr::audio::kDestinationSpeakers)->mute, 0u);
  EXPECT_EQ(c.PopupText(), u"静音关");
  c.rig->Advance(2000);
  EXPECT_FALSE(c.Popup().Visible());
  // Without the show flag the mute changes silently.
  EXPECT_EQ(c.Dialog().ToggleMute(0), 1);
  EXPECT_TRUE(c.Dialog().Muted());
  EXPECT_FALSE(c.Popup().Visible());

  // Keys pressed while a song is being started change nothing; the next press acts.
  Commands starting("mutebusy");
  int results[4] = {-1, -1, -1, -1};
  // The hook runs inside the engine's play call, so these commands arrive while the song is still
  // being started.
  starting.rig->engine.onPlay = [&] {
    if (starting.Dialog().State() != StatePlaying) return;  // the background music
    results[0] = starting.Dialog().ToggleMute(1);
    results[1] = starting.Dialog().StepVolume(1);
    results[2] = starting.Dialog().TogglePause();
    results[3] = starting.Dialog().Stop();
  };
  starting.Start();
  // Each of the four commands returns 0 during the start.
  EXPECT_EQ(std::vector<int>(results, results + 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(starting.Dialog().Muted());
  EXPECT_FALSE(starting.Popup().Visible());
  // With the hook cleared, the next press comes after the start and acts.
  starting.rig->engine.onPlay = {};
  EXPECT_EQ(starting.Dialog().ToggleMute(1), 1);
  EXPECT_TRUE(starting.Dialog().Muted());
}

TEST(PlaybackCommands, WithoutAMixerTheBarsShowLevelZeroAndMuteShowsNothing) {
  TestVenue venue("nomixer");
  venue.Touch("ZRBack.zrv");
  PlayerRig rig(venue.Folder());
  // Zero devices must be set before OnInitDialog, so the dialog finds no mixer line.
  rig.mixerState->devices = 0;
  rig.dialog->OnInitDialog();
  EXPECT_EQ(rig.dialog->StepVolume(+1), 1);
  // Without a mixer, the level reads 0 and the bar fill is empty.
  EXPECT_EQ(rig.dialog->StatusPopup().Texts()[1].text, u"0");
  EXPECT_EQ(rig.dialog->StatusPopup().Bar().Width(), 0);
  // The volume popup is left to hide, so the visibility check after the mute reflects only the
  // mute.
  rig.Advance(2000);
  EXPECT_EQ(rig.dialog->ToggleMute(1), 0);
  EXPECT_FALSE(rig.dialog->Muted());
  EXPECT_FALSE(rig.dialog->StatusPopup().Visible());
}

TEST(PlaybackCommands, TvOutputGoesToTheEngine) {
  Commands c("tv");
  EXPECT_EQ(c.Dialog().ToggleTvOutput(0), 2);
  EXPECT_EQ(c.Dialog().ToggleTvOutput(1), 1);
}

// Rectangles are left,top,right,bottom. On one 1024-wide screen, the 410-wide bar is centred at
// 307 to 717, and the 168-wide text at 428 to 596. The recording bar has the same size at 5,4.
// With two monitors, the popups centre on the 800-wide selection monitor at 237 to 564, and the
// 40-high strip spans the video monitor.
TEST(PlayerPopups, PlacedOverTheMainWindowAndTheBannerAlongTheVideoMonitor) {
  struct Case {
    std::vector<MonitorInfo> monitors;
    const char *bar, *text, *recording, *strip;
  } cases[] = {
      {{{{0, 0, 1024, 768}, true}}, "307,481,717,564", "428,481,596,564", "5,4,415,87", "0,0,1024,40"},
      // Two monitors: the popups go over the selection monitor, the banner over the video one.
      {{{{0, 0, 800, 600}, true}, {{800, 0, 2080, 720}, false}},
       "237,376,564,441",
       "335,376,466,441",
       "5,4,332,69",
       "800,0,2080,40"},
  };
  for (const Case& c : cases) {
    TestVenue venue("layout");
    venue.Touch("ZRBack.zrv");
    PlayerRig rig(venue.Folder());
    // Monitors are set before OnInitDialog, where the popups and the banner are placed.
    rig.window.monitors = c.monitors;
    zr::system::RecordingMessageBoxes boxes;
    rig.dialog->OnInitDialog();
    EXPECT_EQ(Text(rig.dialog->StatusPopup().BarRect()), c.bar);
    EXPECT_EQ(Text(rig.dialog->StatusPopup().TextRect()), c.text);
    EXPECT_EQ(Text(rig.dialog->RecordingPopup().BarRect()), c.recording);
    EXPECT_EQ(Text(rig.dialog->Banner().StripRect()), c.strip);
    // The selection screen shows its messages on the status popup.
    ASSERT_EQ(rig.select->popups, &rig.dialog->StatusPopup());
    rig.select->popups->ShowMessage(u"到底啦");
    EXPECT_TRUE(rig.dialog->StatusPopup().BarMode());
    EXPECT_EQ(rig.dialog->StatusPopup().Texts()[0].text, u"到底啦");
  }
}

TEST(PlayerPopups, BannerRunsAtEveryNthSongAndBackgroundMusicHidesIt) {
  TestVenue venue("banner");
  venue.Touch("ZRBack.zrv");
  venue.Touch("Song/100001.zrv");
  PlayerRig rig(venue.Folder());
  rig.dialog->OnInitDialog();
  // With a frequency of 3, the banner runs on songs 3 and 6 of the seven played below.
  rig.dialog->Other().SubtitleFrequency = 3;
  std::vector<int> shownAt;
  for (int song = 1; song <= 7; ++song) {
    rig.select->queue.push_back(Song(u"100001"));
    rig.Advance(500);
    ASSERT_EQ(rig.dialog->State(), StatePlaying);
    if (rig.dialog->Banner().Shown()) shownAt.push_back(song);
    EXPECT_EQ(rig.dialog->Stop(), 1);
    // The banner is reset between songs, so each check sees only that song's showing.
    rig.dialog->Banner().Show(0, 0);
  }
  EXPECT_EQ(shownAt, (std::vector<int>{3, 6}));
  EXPECT_TRUE(Logged(rig.log, "select.TakeFocus"));
  EXPECT_EQ(rig.dialog->Banner().PassesToRun(), 2);

  // Idle playback hides a running banner.
  rig.select->queue.push_back(Song(u"100001"));
  rig.Advance(500);
  // The banner runs during a song. After the stop, the next tick returns to the background music,
  // which hides the banner.
  rig.dialog->Banner().Show(1, 2);
  rig.dialog->Stop();
  rig.Advance(500);
  EXPECT_EQ(rig.dialog->State(), StateBackground);
  EXPECT_FALSE(rig.dialog->Banner().Shown());
}

TEST(PlayerPopups, TipAtStartStoresItsAnswerAndF1SkipsItWhenOnTop) {
  TestVenue venue("tip");
  venue.Touch("ZRBack.zrv");
  std::vector<int> asked;
  // The parts are built by hand rather than with PlayerRig, so the tip dialog can be supplied and
  // two dialogs can share the same timers and venue.
  PlayerParts parts;
  Log log;
  FakeWindow window(log);
  FakeTimers timers(log);
  FakeEngine engine(log);
  auto state = zr::audio::MemoryMixerState::Standard();
  zr::audio::CMemoryMixerSystem mixers(state);
  parts.window = &window;
  parts.timers = &timers;
  parts.engine = &engine;
  parts.mixers = &mixers;
  parts.programFolder = venue.Folder();
  parts.closeWaitMs = 0;
  parts.makeSelectScreen = [&log](CZRPlayerDlg&) { return std::make_unique<FakeSelectScreen>(log); };
  // The recorded argument tells a start-up tip from an F1 request.
  parts.runTipDialog = [&asked](int show) {
    asked.push_back(show);
    return 0;  // "not again" checked
  };
  {
    CZRPlayerDlg dialog(parts);
    dialog.OnInitDialog();
    // The tip is asked for exactly 1000 ms after OnInitDialog, and only once.
    timers.Advance(999);
    EXPECT_TRUE(asked.empty());
    timers.Advance(1);
    EXPECT_EQ(asked, std::vector<int>{1});
    // The answer 0 is kept in ShowHelpAtStart.
    EXPECT_EQ(dialog.Other().ShowHelpAtStart, 0);
    timers.Advance(5000);
    EXPECT_EQ(asked.size(), 1u);
  }
  // The first dialog has been destroyed at the closing brace, and the stored setting is read back
  // from the venue's database.
  EXPECT_EQ(zr::records::LoadPlayerSettings(venue.Database()).Other.ShowHelpAtStart, 0);
  venue.CloseDatabase();
  {
    // The next start asks nothing; F1 still shows the tip, unless the player stays on top.
    CZRPlayerDlg dialog(parts);
    dialog.OnInitDialog();
    timers.Advance(2000);
    EXPECT_EQ(asked.size(), 1u);
    // F1 asks with argument 0, even though the start-up tip is off.
    dialog.ShowTipDialog();
    EXPECT_EQ(asked, (std::vector<int>{1, 0}));
    // With TopMost set, ShowTipDialog does not call the tip dialog at all.
    dialog.Other().TopMost = 1;
    dialog.ShowTipDialog();
    EXPECT_EQ(asked.size(), 2u);
  }
}
