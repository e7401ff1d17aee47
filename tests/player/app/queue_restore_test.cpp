// The queue survives a killed player: it is written at every change, and a start within 30
// minutes of the last save queues it again in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/player_fakes.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"

using namespace zr::player::testing;
using zr::player::SystemTime;
using zr::records::SongRecord;

namespace {

SystemTime At(int day, int hour, int minute) {
  SystemTime t;
  t.Year = 2026;
  t.Month = 3;
  t.Day = static_cast<std::uint16_t>(day);
  t.Hour = static_cast<std::uint16_t>(hour);
  t.Minute = static_cast<std::uint16_t>(minute);
  return t;
}

SongRecord Song(const std::u16string& id) {
  SongRecord record;
  record.SongID = id;
  record.Name = u"歌" + id;
  record.FileName = u"Song/" + id + u".zrv";
  record.WavCount = 2;
  return record;
}

// Runs a player in a child process that queues `songs` (by default three) on a big-menu start
// (the advice is counted), says so through a pipe, and waits to be killed.
void RunKilledPlayer(const std::string& folder, const std::vector<SongRecord>& songs = {Song(u"100003"), Song(u"100001"),
                                                                                       Song(u"100002")}) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    {
      zr::system::RecordingMessageBoxes boxes;
      PlayerRig rig(folder, [] { return At(1, 10, 0); });
      rig.window.monitors = {{{0, 0, 1024, 768}, true}, {{1024, 0, 2048, 768}, false}};
      rig.dialog->OnInitDialog();
      for (const SongRecord& song : songs) {
        rig.select->queue.push_back(song);
        rig.dialog->SaveQueueFile();
      }
      const char byte = 1;
      [[maybe_unused]] auto written = ::write(ready[1], &byte, 1);
      for (;;) ::pause();
    }
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
}

}  // namespace

TEST(QueueRestore, AKilledPlayerRestartedWithin30MinutesGetsItsQueueBack) {
  TestVenue venue("restore");
  ASSERT_TRUE(venue.Made());
  RunKilledPlayer(venue.Folder());
  ASSERT_TRUE(std::filesystem::exists(venue.Path() / "Setup" / "test-machine.dat"));
  struct Case {
    const char* name;
    SystemTime now;
    bool restored;
  } cases[] = {
      {"29 minutes later", At(1, 10, 29), true},
      {"30 minutes later", At(1, 10, 30), false},
      {"clock set back", At(1, 9, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRig rig(venue.Folder(), [&c] { return c.now; });
    ASSERT_TRUE(rig.dialog->OnInitDialog());
    std::vector<std::u16string> ids;
    for (const SongRecord& record : rig.select->queue) ids.push_back(record.SongID);
    EXPECT_EQ(ids, c.restored ? (std::vector<std::u16string>{u"100003", u"100001", u"100002"})
                              : std::vector<std::u16string>{});
    EXPECT_EQ(rig.dialog->QueueHeader().Saved, c.restored ? 1 : 0);
    EXPECT_EQ(rig.dialog->QueueHeader().AdviceCount, 1);  // kept whether or not the songs are
    if (c.restored) EXPECT_EQ(rig.select->queue.front().FileName, u"Song/100003.zrv");
  }
}

// A path too long for the queue file's field comes back whole from the song's row; the other
// records keep theirs, and a row whose FileName is its PY gives none.
TEST(QueueRestore, AFileNameTooLongForTheFileComesBackWhole) {
  TestVenue venue("longname");
  ASSERT_TRUE(venue.Made());
  const std::u16string longPath =
      zr::text::Utf8ToUtf16(venue.Folder()) + u"自添歌曲/" + std::u16string(150, u'长') + u".mp3";
  const std::u16string pinyinPath = u"D:\\" + std::u16string(140, u'C');
  ASSERT_TRUE(venue.Run(u"insert into Song (SongID,Name,FileName,PY) values ('900001','长','" + longPath + u"','C')"));
  ASSERT_TRUE(venue.Run(u"insert into Song (SongID,Name,FileName,PY) values ('900002','短','" + pinyinPath + u"','" +
                        pinyinPath + u"')"));
  venue.CloseDatabase();
  SongRecord mine = Song(u"900001");
  mine.FileName = longPath;
  SongRecord same = Song(u"900002");
  same.FileName = pinyinPath;
  RunKilledPlayer(venue.Folder(), {mine, Song(u"100001"), same});
  PlayerRig rig(venue.Folder(), [] { return At(1, 10, 5); });
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  ASSERT_EQ(rig.select->queue.size(), 3u);
  EXPECT_EQ(rig.select->queue[0].FileName, longPath);
  EXPECT_EQ(rig.select->queue[1].FileName, u"Song/100001.zrv");
  EXPECT_EQ(rig.select->queue[2].FileName, u"");
}

TEST(QueueRestore, TheAdviceIsShownAtFiveBigMenuStartsAndThenNoMore) {
  TestVenue venue("advice");
  ASSERT_TRUE(venue.Made());
  int shown = 0;
  for (int start = 0; start < 7; ++start) {
    zr::system::RecordingMessageBoxes boxes;
    PlayerRig rig(venue.Folder());
    rig.window.monitors = {{{0, 0, 1024, 768}, true}, {{1024, 0, 2048, 768}, false}};
    ASSERT_TRUE(rig.dialog->OnInitDialog());
    shown += static_cast<int>(boxes.Requests().size());
  }
  EXPECT_EQ(shown, 5);
}
