/*
 * Drives the player dialog through PlayerRig, whose fake engine, select screen, window, timers and
 * mixer each record their calls as lines in rig.log, so tests can compare the exact order of
 * calls. TestVenue creates a temporary venue folder with its database, ZR.ini and song files.
 * OnInitDialog runs start-up, and rig.timers.Advance fires the dialog's timers in fake
 * milliseconds, so queued requests are picked up only at the 500 ms ticks of timer 1. Message
 * boxes are captured rather than shown, either by RecordingMessageBoxes or by a sink that answers
 * them.
 */
#include "player/app/zr_player_dlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/player_fakes.h"
#include "platform/system/message_box.h"
#include "shared/records/setup_table.h"

using namespace zr::player::testing;
using zr::records::SongRecord;

namespace {

SongRecord Song(std::u16string id, std::u16string name, std::u16string file = u"") {
  SongRecord record;
  record.SongID = std::move(id);
  record.Name = std::move(name);
  record.FileName = std::move(file);
  record.WavCount = 2;
  record.WavType = 1;
  record.WavSpeed = 30;
  record.WavValue = 90;
  return record;
}

// Copies the log, leaving out each line that starts with prefix. rfind at position 0 is a
// starts-with test.
std::vector<std::string> Without(const Log& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    if (line.rfind(prefix, 0) != 0) out.push_back(line);
  }
  return out;
}

}  // namespace

TEST(PlayerStartUp, StepsRunInTheirOrderOnOneMonitor) {
  TestVenue venue("order");
  ASSERT_TRUE(venue.Made());
  venue.Touch("ZRBack.zrv");
  PlayerRig rig(venue.Folder());
  // The 720x576 video still gets the whole 1024x768 monitor, as the SetVideoRect line expects.
  rig.engine.videoWidth = 720;
  rig.engine.videoHeight = 576;
  zr::system::RecordingMessageBoxes boxes;
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  // The window is placed on the one monitor and the select screen on its right part. Engine
  // settings come before the background music plays. Timers 1, 3 and 20 start after it, and the
  // caption is set last.
  const Log expected = {
      "engine.SetOwnerWindow",
      "window.Place 0,0,1024,768",
      "engine.SetVideoRect 0,0,1024,768",
      "select.Place 504,0,1024,390",
      "select.SetSettings 0",
      "select.PrepareLists",
      "engine.SetOwnerWindow",
      "engine.SetTrackPreference 2,1",
      "engine.SetVolumeLocked 0",
      "engine.SetDecoderOptions 0001",
      "engine.SetTvMode 0,0",
      "engine.SetReadAhead 1",
      "engine.Play ZRBack.zrv 2,0,0,0",
      "timer.Start 1 500",
      "timer.Start 3 1000",
      "timer.Start 20 20000",
      "window.SetCaption TarvoKTV Professional",
  };
  EXPECT_EQ(rig.log, expected);
  EXPECT_TRUE(boxes.Requests().empty());
  EXPECT_EQ(rig.dialog->State(), StateBackground);
  EXPECT_TRUE(rig.dialog->Started());
  EXPECT_FALSE(rig.dialog->BigMenu());
  EXPECT_EQ(rig.dialog->MachineId(), "test-machine");
  // The backdrop stays hidden because the engine reports a video width of 720.
  EXPECT_FALSE(rig.dialog->Backdrop().Visible());  // the background music has video
  // Both mutes were switched off and the volumes found.
  rig.mixerState->lines[0].volume = {25 * 1310, 25 * 1310};
  EXPECT_EQ(rig.dialog->MasterVolume().GetLevel(), 25);
  EXPECT_EQ(rig.mixerState->lines[0].mute, 0u);

  // Timer 1 plays on; timer 3 runs once.
  rig.log.clear();
  // At 1000 ms timer 3 has fired and stopped, while timer 1 keeps running.
  rig.timers.Advance(1000);
  EXPECT_FALSE(rig.timers.IsRunning(3));
  EXPECT_TRUE(rig.timers.IsRunning(1));
}

// The system asks the player to stop while the box of a missing microphone line is up: the
// start-up goes on to its end without starting the music, which the window would stop at once.
TEST(PlayerStartUp, AStopAskedForWhileAMixerBoxIsUpStartsNoMusic) {
  TestVenue venue("stopatstart");
  ASSERT_TRUE(venue.Made());
  venue.Touch("ZRBack.zrv");
  PlayerRig rig(venue.Folder());
  // Erasing the second mixer line makes start-up show a box. The sink raises the stop request
  // while that box is up and answers OK.
  rig.mixerState->lines.erase(rig.mixerState->lines.begin() + 1);  // no microphone line
  std::vector<std::u16string> boxes;
  zr::system::SetMessageBoxSink([&](const zr::system::MessageBoxRequest& request) {
    boxes.push_back(request.text);
    rig.stopRequested = true;
    return int{zr::system::kIdOk};
  });
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  zr::system::SetMessageBoxSink({});
  EXPECT_FALSE(boxes.empty());
  for (const std::string& line : rig.log) {
    EXPECT_NE(line.rfind("engine.Play", 0), 0u) << line;
    EXPECT_NE(line.rfind("timer.Start", 0), 0u) << line;
  }
  // The stop leaves the state idle, and OnDestroy still flushes the play counts.
  EXPECT_EQ(rig.dialog->State(), StateIdle);
  rig.dialog->OnDestroy();
  EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "select.FlushPlayCounts"), rig.log.end());
}

TEST(PlayerStartUp, FailuresShowTheErrorBoxAfterHalfASecondAndEnd) {
  struct Case {
    const char* name;
    bool database;
    bool wrongPassword;
    int prepare;
    std::u16string line;
    const char* site = "https://example.test/driver";  // [Web] Site of ZR.ini
  } cases[] = {
      {"no database", false, false, 1, u"\r\n无法打开数据库: "},
      {"wrong password", true, true, 1, u"\r\n无法打开数据库: "},
      {"no skin", true, false, 0, u"\r\n无法打开皮肤: JD_gb.zrn"},
      {"no database and no web address", false, false, 1, u"\r\n无法打开数据库: ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // &c - cases is the case index, so each case gets its own venue folder.
    TestVenue venue(std::string("fail") + std::to_string(&c - cases), false);
    if (c.database) {
      const std::string right = zr::settings::CVenueSettings(venue.Path() / "ZR.ini").DatabasePassword();
      ASSERT_TRUE(venue.MakeDatabase(c.wrongPassword ? "another password" : right));
    }
    // The [Web] section is appended only when the case has a site. The box text then names it.
    if (*c.site) std::ofstream(venue.Path() / "ZR.ini", std::ios::app) << "[Web]\r\nSite=" << c.site << "\r\n";
    PlayerRig rig(venue.Folder());
    // With prepareResult 1 the dialog keeps no select screen. The "no skin" case fails with 0, yet
    // still gets the error box.
    rig.prepareResult = c.prepare;
    zr::system::RecordingMessageBoxes boxes;
    ASSERT_TRUE(rig.dialog->OnInitDialog());
    EXPECT_EQ(rig.dialog->SelectScreen() != nullptr, c.prepare == 0);
    // The box waits for a half-second timer. Nothing is shown at 499 ms; at 500 ms the box appears
    // and the window ends.
    rig.timers.Advance(499);
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_FALSE(rig.window.ended);
    rig.timers.Advance(1);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    const auto& box = boxes.Requests()[0];
    EXPECT_EQ(box.caption, u"错误");
    EXPECT_EQ(box.style, unsigned{zr::system::kMbOk} | zr::system::kMbIconWarning);
    // Without a web address the words that would name it are left out.
    const std::u16string where = *c.site ? u"到" + zr::text::Utf8ToUtf16(c.site) : u"";
    // rfind(..., 0) == 0 checks that the text starts with the fixed advice. The site words are
    // inserted only when a site is set.
    EXPECT_EQ(box.text.rfind(u"连接数据库失败，原因可能为:\r\n1、本地数据库损坏，请重新安装系统！\r\n"
                             u"2、数据库驱动没安装，请" + where + u"下载并安装！",
                             0),
              0u);
    EXPECT_NE(box.text.find(c.line), std::u16string::npos);
    EXPECT_TRUE(rig.window.ended);
    // After a failure, timers 10 and 1 are stopped and nothing was played.
    EXPECT_FALSE(rig.timers.IsRunning(10));
    EXPECT_FALSE(rig.timers.IsRunning(1));
    for (const std::string& line : rig.log) EXPECT_EQ(line.find("engine.Play"), std::string::npos);
  }
}

TEST(PlayerStartUp, SettingsOverDefaultsFoldersAndThePlayCountDecay) {
  TestVenue venue("settings");
  ASSERT_TRUE(venue.Made());
  {
    zr::records::PlayerSettings settings;
    // The first folder lacks a trailing '/' and the second has one. The dialog adds the slash
    // where it is missing and puts the venue's Song/ folder first.
    settings.Folders = {u"/srv/songs", u"/srv/more/"};
    settings.Window.PositionAuto = 0;
    settings.Window.X = 7;
    settings.Other.IdlePlayMode = 0;
    settings.Other.DefaultTrack = 0;
    settings.Other.FullVolume = 1;
    ASSERT_TRUE(zr::records::SavePlayerSettings(venue.Database(), settings));
    // The DTDB values 0, 3, -2, 1 and NULL exercise the play-count decay. Afterwards 3 becomes 2,
    // -2 and 1 become 0, 0 stays 0 and NULL stays NULL.
    ASSERT_TRUE(venue.Run(u"insert into song (SongID, Name, DTDB) values ('1', 'a', 0), ('2', 'b', 3), "
                          u"('3', 'c', -2), ('4', 'd', 1), ('5', 'e', NULL)"));
    // Which rows the fade writes: at a million songs a write of every row costs seconds.
    ASSERT_TRUE(venue.Run(u"create table touched (SongID TEXT)"));
    // The trigger records every updated row. Only songs 2, 3 and 4 must appear, so rows already at
    // 0 or NULL are not written.
    ASSERT_TRUE(venue.Run(u"create trigger fade after update on song begin "
                          u"insert into touched values (new.SongID); end"));
    venue.CloseDatabase();
  }
  PlayerRig rig(venue.Folder());
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  EXPECT_EQ(rig.dialog->SongFolders(),
            (std::vector<std::string>{venue.Folder() + "Song/", "/srv/songs/", "/srv/more/"}));
  EXPECT_EQ(rig.dialog->WindowSettings().PositionAuto, 0);
  EXPECT_EQ(rig.dialog->WindowSettings().X, 7);
  // Fields not saved keep their defaults, such as SizeAuto and ShowHelpAtStart of 1.
  EXPECT_EQ(rig.dialog->WindowSettings().SizeAuto, 1);
  EXPECT_EQ(rig.dialog->Other().FullVolume, 1);
  EXPECT_EQ(rig.dialog->Other().ShowHelpAtStart, 1);
  // DefaultTrack 0 gives a track preference of 1,1 instead of the start-up test's 2,1. FullVolume
  // 1 locks the volume. PositionAuto 0 with X 7 places the select screen at x 7.
  EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "engine.SetTrackPreference 1,1"), rig.log.end());
  EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "engine.SetVolumeLocked 1"), rig.log.end());
  EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "select.Place 7,0,527,390"), rig.log.end());
  // The dialog is destroyed before the database is read directly.
  rig.dialog.reset();
  // NULL reads as empty text.
  EXPECT_EQ(venue.Column(u"select SongID || ':' || ifnull(DTDB, '') as v from song order by SongID", u"v"),
            (std::vector<std::string>{"1:0", "2:2", "3:0", "4:0", "5:"}));
  EXPECT_EQ(venue.Column(u"select SongID from touched order by SongID", u"SongID"),
            (std::vector<std::string>{"2", "3", "4"}));

  // An empty Setup table: one song folder and the built-in records.
  ASSERT_TRUE(venue.Run(u"delete from setup"));
  venue.CloseDatabase();
  PlayerRig bare(venue.Folder());
  ASSERT_TRUE(bare.dialog->OnInitDialog());
  EXPECT_EQ(bare.dialog->SongFolders(), std::vector<std::string>{venue.Folder() + "Song/"});
  EXPECT_EQ(bare.dialog->Other(), zr::records::OtherSettings{});
  EXPECT_EQ(bare.dialog->KeySettings(), zr::records::KeyMapSettings{});
}

TEST(PlayerStartUp, TwoMonitorsGiveTheBigMenuAndTheAdvice) {
  TestVenue venue("two");
  ASSERT_TRUE(venue.Made());
  struct Case {
    ScreenRect primary;
    bool advice;
  } cases[] = {{{0, 0, 1024, 768}, true}, {{0, 0, 800, 600}, false}};
  for (const Case& c : cases) {
    PlayerRig rig(venue.Folder());
    // A non-primary 1280x720 monitor sits right of the primary. The video window goes there at
    // full size, with a video rect relative to it, and the select screen is shown over the whole
    // primary.
    rig.window.monitors = {{c.primary, true}, {{c.primary.right, 0, c.primary.right + 1280, 720}, false}};
    zr::system::RecordingMessageBoxes boxes;
    ASSERT_TRUE(rig.dialog->OnInitDialog());
    EXPECT_TRUE(rig.dialog->BigMenu());
    const std::string video = Text({c.primary.right, 0, c.primary.right + 1280, 720});
    EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "window.Place " + video), rig.log.end());
    EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "engine.SetVideoRect 0,0,1280,720"), rig.log.end());
    EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "select.Place " + Text(c.primary) + " shown"), rig.log.end());
    EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "select.SetSettings 1"), rig.log.end());
    // The resolution advice box appears only when the primary is not 800x600.
    ASSERT_EQ(boxes.Requests().size(), c.advice ? 1u : 0u);
    if (c.advice) {
      EXPECT_EQ(boxes.Requests()[0].text, u"为了达到更好的显示效果，建议将屏幕分辨率改为800×600！");
      EXPECT_EQ(boxes.Requests()[0].caption, u"建议");
    }
  }
}

TEST(PlayerPlayback, RequestsStartAtTheNextTickAndDroppedOnesFallBackToIdle) {
  TestVenue venue("playnext");
  ASSERT_TRUE(venue.Made());
  venue.Touch("ZRBack.zrv");
  venue.Touch("Song/100001.zrd");
  PlayerRig rig(venue.Folder());
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  ASSERT_EQ(rig.dialog->State(), StateBackground);

  // Empty queue while the background music plays: nothing more is started.
  rig.log.clear();
  // A tick with an empty queue leaves the single background play from start-up.
  rig.timers.Advance(500);
  EXPECT_TRUE(rig.engine.plays.size() == 1);

  rig.select->queue.push_back(Song(u"100001", u"歌"));
  // A video width of 0 means audio only, so the backdrop shows.
  rig.engine.videoWidth = 0;  // audio only: the backdrop shows
  rig.timers.Advance(500);
  EXPECT_EQ(rig.dialog->State(), StatePlaying);
  // The request starts at the next tick of timer 1 with its wave fields, and the counter becomes
  // 1.
  EXPECT_EQ(rig.log.back(), "engine.Play 100001.zrd 2,1,30,90");
  EXPECT_EQ(rig.dialog->GetCurrentSong().FileName, zr::text::Utf8ToUtf16(venue.Folder() + "Song/100001.zrd"));
  EXPECT_EQ(rig.dialog->SongCounter(), 1);
  EXPECT_TRUE(rig.dialog->Backdrop().Visible());

  // A playing request is never replaced.
  rig.select->queue.push_back(Song(u"100001", u"again"));
  // While a song plays, PlayNext returns 0 and leaves the new request queued.
  EXPECT_EQ(rig.dialog->PlayNext(), 0);
  EXPECT_EQ(rig.select->queue.size(), 1u);

  // Its end notice ends it; a stale notice of an earlier song does nothing.
  rig.engine.events = {1};
  // The end notice is matched by tag. tag - 1 belongs to an earlier song, so the state stays
  // playing; the current tag with event 1 ends the song.
  rig.dialog->OnGraphNotify(0, rig.engine.tag - 1);
  EXPECT_EQ(rig.dialog->State(), StatePlaying);
  rig.dialog->OnGraphNotify(0, rig.engine.tag);
  EXPECT_EQ(rig.dialog->State(), StateIdle);

  // A request without a file, then one the engine refuses: both dropped, idle playback follows.
  rig.select->queue = {Song(u"777777", u"missing")};
  rig.log.clear();
  EXPECT_EQ(rig.dialog->PlayNext(), 0);
  EXPECT_EQ(rig.dialog->State(), StateBackground);
  EXPECT_EQ(rig.log.back().rfind("engine.Play ZRBack.zrv", 0), 0u);
  rig.dialog->OnGraphNotify(0, rig.engine.tag);  // no event: nothing ends
  EXPECT_EQ(rig.dialog->State(), StateBackground);

  rig.select->queue = {Song(u"100001", u"refused")};
  // With playResult 0 the engine refuses. The request is dropped, the current song is cleared, the
  // counter stays 1 and the state is idle.
  rig.engine.playResult = 0;
  EXPECT_EQ(rig.dialog->PlayNext(), 0);
  EXPECT_EQ(rig.dialog->State(), StateIdle);
  EXPECT_EQ(rig.dialog->GetCurrentSong().SongID, u"");
  EXPECT_EQ(rig.dialog->SongCounter(), 1);
  // Idle playback that cannot start leaves the state for the next tick.
  EXPECT_EQ(rig.dialog->PlayBackground(), 0);
  EXPECT_EQ(rig.dialog->State(), StateIdle);
  rig.engine.playResult = 1;
  rig.timers.Advance(500);
  EXPECT_EQ(rig.dialog->State(), StateBackground);
}

// Without background music ("ZRBack.zrv" missing, idle mode 0) the player is quiet over the
// backdrop pictures: at start, after a video song, and while an audio-only song plays.
TEST(PlayerPlayback, TheBackdropShowsWheneverNoVideoDoes) {
  TestVenue venue("backdrop");
  ASSERT_TRUE(venue.Made());
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString((venue.Path() / "Back" / "red.png").string())));
  venue.Touch("Song/100001.zrv");
  venue.Touch("Song/100002.zrd");
  PlayerRig rig(venue.Folder());
  // With failMissingFiles set, the missing background music fails to play, so the dialog stays
  // idle over the backdrop.
  rig.engine.failMissingFiles = true;
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  // Paints as the window would: green stays where the dialog leaves the default painting to the
  // video widget, and red means the backdrop picture was drawn.
  auto painted = [&] {
    QImage client(1024, 768, QImage::Format_RGB32);
    client.fill(Qt::green);
    if (rig.dialog->PaintKind(false) != CBackdrop::Paint::Default) {
      QPainter painter(&client);
      rig.dialog->Paint(painter, client.width(), client.height(), false);
    }
    return client.pixelColor(512, 384);  // green: the video widget paints
  };
  EXPECT_EQ(rig.dialog->State(), StateIdle);
  EXPECT_EQ(painted(), QColor(Qt::red));

  struct Step {
    const char* name;
    std::u16string song;  // empty: the song that plays ends
    long videoWidth;
    PlayState state;
    QColor shown;
  };
  // Each step either queues a song with the given video width or ends the playing one. The next
  // tick then starts the request or retries the background music.
  const Step steps[] = {
      {"a video song", u"100001", 720, StatePlaying, Qt::green},
      {"its end", u"", 0, StateIdle, Qt::red},
      {"an audio-only song", u"100002", 0, StatePlaying, Qt::red},
      {"its end", u"", 0, StateIdle, Qt::red},
      {"a video song again", u"100001", 720, StatePlaying, Qt::green},
  };
  QColor before = Qt::red;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int invalidations = rig.window.invalidations;
    if (step.song.empty()) {
      rig.engine.events = {1};
      rig.dialog->OnGraphNotify(0, rig.engine.tag);
    } else {
      rig.select->queue.push_back(Song(step.song, u"歌"));
      rig.engine.videoWidth = step.videoWidth;
      rig.engine.videoHeight = step.videoWidth ? 576 : 0;
    }
    rig.timers.Advance(500);  // the tick starts the request, or tries the missing background music
    EXPECT_EQ(rig.dialog->State(), step.state);
    EXPECT_EQ(painted(), step.shown);
    // A change in what is shown must invalidate the window so that it repaints.
    if (step.shown != before) {
      EXPECT_GT(rig.window.invalidations, invalidations);  // repainted
    }
    before = step.shown;
  }
}

TEST(PlayerPlayback, ResolveSongFileTriesFoldersBeforeNames) {
  TestVenue venue("resolve");
  ASSERT_TRUE(venue.Made());
  const std::string second = venue.Folder() + "Second/";
  {
    zr::records::PlayerSettings settings;
    settings.Folders = {zr::text::Utf8ToUtf16(second)};
    ASSERT_TRUE(zr::records::SavePlayerSettings(venue.Database(), settings));
    venue.CloseDatabase();
  }
  // Each case hits a different rule. Song 200 exists in both folders and Song/ wins. Song 300
  // exists only in Second/. Song 900001's full FileName exists and is kept. Song 400's
  // Windows-style FileName is found by its name, title.avi, in Second/. Song 400 without a file is
  // not found.
  venue.Touch("Song/200.zrd");
  venue.Touch("Second/200.zrv");
  venue.Touch("Second/300.zrv");
  venue.Touch("Own/900001.mpg");
  venue.Touch("Song/900001.zrv");
  venue.Touch("Second/title.avi");
  PlayerRig rig(venue.Folder());
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  struct Case {
    std::u16string id, file;
    std::string found;  // empty: not found
  } cases[] = {
      {u"200", u"", venue.Folder() + "Song/200.zrd"},
      {u"300", u"", second + "300.zrv"},
      {u"900001", zr::text::Utf8ToUtf16(venue.Folder() + "Own/900001.mpg"), venue.Folder() + "Own/900001.mpg"},
      {u"400", u"D:\\Songs\\title.avi", second + "title.avi"},
      {u"400", u"", ""},
  };
  for (const Case& c : cases) {
    SongRecord record = Song(c.id, u"x", c.file);
    // ResolveSongFile returns 1 and writes the found path into FileName; otherwise it returns 0
    // and leaves FileName as it was.
    EXPECT_EQ(rig.dialog->ResolveSongFile(record), c.found.empty() ? 0 : 1);
    EXPECT_EQ(record.FileName, c.found.empty() ? c.file : zr::text::Utf8ToUtf16(c.found));
  }
}

TEST(PlayerPlayback, IdlePlaybackModesPickRowsAndSetTheTrack) {
  TestVenue venue("idle");
  ASSERT_TRUE(venue.Made());
  {
    zr::records::PlayerSettings settings;
    // Idle mode 1 takes the background music from the song table. Only the row with Hit 1 is
    // expected to be picked.
    settings.Other.IdlePlayMode = 1;
    ASSERT_TRUE(zr::records::SavePlayerSettings(venue.Database(), settings));
    ASSERT_TRUE(venue.Run(u"insert into song (SongID, Name, Singer, Hit, WavCount, WavType) values "
                          u"('501', 'hit', 'S', 1, 2, 1), ('502', 'nohit', 'S', 0, 2, 1)"));
    venue.CloseDatabase();
  }
  venue.Touch("Song/501.zrv");
  venue.Touch("Song/502.zrv");
  PlayerRig rig(venue.Folder());
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  EXPECT_EQ(rig.dialog->State(), StateBackground);
  const SongRecord current = rig.dialog->GetCurrentSong();
  EXPECT_EQ(current.SongID, u"501");
  // The picked song keeps its singer but carries the fixed background-music name.
  EXPECT_EQ(current.Name, u"背景音乐");
  EXPECT_EQ(current.Singer, u"S");
  // The track remembered before the pick plays; the pick then prefers the vocal track.
  EXPECT_EQ(rig.engine.plays.back(), venue.Folder() + "Song/501.zrv");
  EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "engine.Play 501.zrv 2,0,0,0"), rig.log.end());
  EXPECT_EQ(rig.engine.preferred, 1);
}

TEST(PlayerWindow, KeysMouseSizeTimersAndTheEnd) {
  TestVenue venue("window");
  ASSERT_TRUE(venue.Made());
  {
    zr::records::PlayerSettings settings;
    // TopMost 1 turns on the keep-in-front raise tested below.
    settings.Other.TopMost = 1;
    ASSERT_TRUE(zr::records::SavePlayerSettings(venue.Database(), settings));
    venue.CloseDatabase();
  }
  for (int i = 0; i < 3; ++i) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(i * 100, 0, 0));
    image.save(QString::fromStdString((venue.Path() / "Back" / ("p" + std::to_string(i) + ".png")).string()));
  }
  PlayerRig rig(venue.Folder());
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  rig.log.clear();

  // Key 0x41 is handed to the select screen, which logs it as 65.
  rig.dialog->OnKeyDown(0x41);
  // A hovered item while the select screen's mouse is inactive: the first move shows the cursor
  // and clears the hover to 0, and the second move finds no hover to clear.
  rig.select->hover = 3;
  rig.select->mouseActive = false;
  EXPECT_FALSE(rig.dialog->CursorVisible());
  rig.dialog->OnMouseMove();
  EXPECT_TRUE(rig.dialog->CursorVisible());
  rig.dialog->OnMouseMove();  // no hover left: not cleared again
  rig.dialog->OnRightButtonUp();
  rig.dialog->OnSize(640, 480);
  EXPECT_EQ(Without(rig.log, "engine.Play"),
            (Log{"select.OnKey 65", "select.SetHover 0", "select.ShowPopupMenu", "engine.SetVideoRect 0,0,640,480"}));

  // Keep-in-front every 61st tick of timer 1, raised without any click.
  rig.log.clear();
  // 61 ticks of 500 ms give exactly one BringToFront.
  rig.timers.Advance(61 * 500);
  EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "window.BringToFront"), 1);

  // Timer 20 changes the backdrop while it shows; the window paints the canvas.
  const int before = rig.window.invalidations;
  // 30500 % 20000 = 10500, so 9500 ms more reaches 40000 ms, where timer 20 fires again and
  // changes the backdrop.
  rig.timers.Advance(20000 - (61 * 500) % 20000);
  EXPECT_GT(rig.window.invalidations, before);
  QImage client(1024, 768, QImage::Format_RGB32);
  client.fill(Qt::white);
  {
    QPainter painter(&client);
    rig.dialog->Paint(painter, 1024, 768, false);
  }
  // The centre is no longer white, so a backdrop picture was painted.
  EXPECT_NE(client.pixelColor(500, 400), QColor(Qt::white));

  // The quit request ends the window; the engine closes before the play counts are flushed.
  rig.log.clear();
  rig.dialog->OnMessage(WM_QUITREQUEST, 0, 0);
  EXPECT_TRUE(rig.window.ended);
  rig.dialog->OnDestroy();
  // Window lines are dropped: the engine must close before the play counts are flushed.
  EXPECT_EQ(Without(rig.log, "window."), (Log{"engine.Close", "select.FlushPlayCounts"}));
}
