#include "scanner/sync/song_table_sync.h"

#include <gtest/gtest.h>

#include "platform/system/message_box.h"
#include "song_tree.h"
#include "venue_fixture.h"

namespace fs = std::filesystem;
using namespace zr::scanner;
using zr::scanner::testing::SongTree;
using zr::scanner::testing::Venue;
using Texts = std::vector<std::string>;

namespace {

class SongTableSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    tree_.MakeVenue();
  }

  SongTableSyncResult Sync() {
    CKTVDir scan(tree_.Root());
    EXPECT_TRUE(scan.Scan());
    return CSongTableSync(venue_.Database()).Run(&scan);
  }
  Texts Ids() { return venue_.Column(u"select SongID from Song order by SongID", u"SongID"); }
  void AddRow(const std::string& id, const std::string& file) {
    ASSERT_TRUE(venue_.Run(u"insert into Song (SongID, Name, FileName) values ('" + zr::text::Utf8ToUtf16(id) +
                           u"', 'hand', '" + zr::text::Utf8ToUtf16(file) + u"')"));
  }

  Venue venue_{"sync"};
  SongTree tree_{"sync"};
};

TEST_F(SongTableSyncTest, AddsNewFilesFrom900001AndNothingTheSecondTime) {
  SongTableSyncResult first = Sync();
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.deleted, 0);
  EXPECT_EQ(first.added, 16);
  const Texts ids = Ids();
  ASSERT_EQ(ids.size(), 16u);
  EXPECT_EQ(ids.front(), "900001");
  EXPECT_EQ(ids.back(), "900016");

  // The row of one file, field by field, and one with quotes in its singer, title and path.
  const std::u16string song = u"select * from Song where SongID='900015'";
  EXPECT_EQ(venue_.Column(song, u"Name"), Texts{"月亮代表我的心"});
  EXPECT_EQ(venue_.Column(song, u"Singer"), Texts{"邓丽君"});
  EXPECT_EQ(venue_.Column(song, u"FileName"), Texts{tree_.Root() + "邓丽君/月亮代表我的心.mpg"});
  EXPECT_EQ(venue_.Column(song, u"PY"), Texts{"YLDBWDX"});
  const std::pair<const char16_t*, const char*> numbers[] = {
      {u"Lang", "0"}, {u"Type", "1"}, {u"HC", "0"}, {u"WordNum", "7"}, {u"DBCount", "0"}, {u"Hit", "0"},
      {u"WavCount", "0"}, {u"WavType", "1"}, {u"WavValue", "0"}, {u"WavSpeed", "0"}, {u"DTDB", "0"}};
  for (auto [column, value] : numbers) EXPECT_EQ(venue_.Column(song, column), Texts{value}) << value;
  const std::u16string quoted = u"select * from Song where SongID='900001'";
  EXPECT_EQ(venue_.Column(quoted, u"Name"), Texts{"It's Me"});
  EXPECT_EQ(venue_.Column(quoted, u"Singer"), Texts{"O'Brien"});
  EXPECT_EQ(venue_.Column(quoted, u"FileName"), Texts{tree_.Root() + "O'Brien/It's Me.mpg"});

  SongTableSyncResult second = Sync();
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.deleted, 0);
  EXPECT_EQ(second.added, 0);
  EXPECT_EQ(Ids().size(), 16u);

  // A removed file's row goes, a new file comes in after the greatest number ever given.
  fs::remove(tree_.Path() / "Singer A" / "h.mov");
  tree_.File("Singer A/New Song.avi");
  SongTableSyncResult third = Sync();
  ASSERT_TRUE(third.ok) << third.error;
  EXPECT_EQ(third.deleted, 1);
  EXPECT_EQ(third.added, 1);
  EXPECT_EQ(venue_.Column(u"select SongID from Song where Name='New Song'", u"SongID"), Texts{"900017"});
  EXPECT_EQ(venue_.Column(u"select SongID from Song where Name='h'", u"SongID"), Texts{});
}

TEST_F(SongTableSyncTest, OnlyRowsUnderTheScannedFolderAreJudged) {
  AddRow("000123", "");                                  // a master song: no file name
  AddRow("900005", tree_.Root() + "Singer A/Gone.mpg");  // under the folder, file gone: deleted
  AddRow("900003", tree_.Root() + "SINGER A/song.mpg");  // there (names without case): known
  AddRow("900010", "/other/disk/x.mpg");                 // another disk: kept
  AddRow("900011", "bare.mpg");                          // a bare file name: kept
  AddRow("99", tree_.Root() + "Singer A/a.dat");         // known by its file, numbered 99

  const SongTableSyncResult result = Sync();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.deleted, 1);
  EXPECT_EQ(result.added, 14);  // 16 files, two of them known
  EXPECT_EQ(venue_.Column(u"select SongID from Song where SongID='900005'", u"SongID"), Texts{});
  for (const char16_t* kept : {u"000123", u"900003", u"900010", u"900011", u"99"}) {
    EXPECT_EQ(venue_.Column(u"select SongID from Song where SongID='" + std::u16string(kept) + u"'", u"SongID").size(),
              1u);
  }
  // Numbered after the greatest self-added number by value: 900011, not the text maximum 99.
  const Texts ids = venue_.Column(u"select SongID from Song where Name<>'hand' order by SongID", u"SongID");
  ASSERT_EQ(ids.size(), 14u);
  EXPECT_EQ(ids.front(), "900012");
  EXPECT_EQ(ids.back(), "900025");
}

TEST_F(SongTableSyncTest, WithoutAScanNothingIsDeletedOrAdded) {
  AddRow("900005", tree_.Root() + "Singer A/Gone.mpg");
  const SongTableSyncResult result = CSongTableSync(venue_.Database()).Run(nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.deleted, 0);
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(Ids(), Texts{"900005"});
}

TEST_F(SongTableSyncTest, StopsAtTheLastSixDigitNumber) {
  AddRow("999997", "/other/disk/x.mpg");
  const SongTableSyncResult result = Sync();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.numbersExhausted);
  EXPECT_EQ(result.added, 2);
  EXPECT_EQ(Ids(), (Texts{"999997", "999998", "999999"}));
}

TEST_F(SongTableSyncTest, AFailingStatementLeavesTheTableAsItWas) {
  AddRow("900005", tree_.Root() + "Singer A/Gone.mpg");
  ASSERT_TRUE(venue_.Run(u"CREATE TRIGGER refuse BEFORE INSERT ON Song WHEN NEW.Name='Duet' "
                         u"BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  const SongTableSyncResult result = Sync();
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("refused"), std::string::npos) << result.error;
  EXPECT_EQ(Ids(), Texts{"900005"});
}

// The maintain button end to end: the installer's value, the venue's password, the messages.
TEST_F(SongTableSyncTest, SessionReportsWhatItDid) {
  zr::system::RecordingMessageBoxes boxes;
  CScanSession session;
  session.Rescan(tree_.Root());
  session.MaintainSongTable();
  session.MaintainSongTable();
  ASSERT_EQ(boxes.Requests().size(), 3u);
  EXPECT_EQ(boxes.Requests()[1].text, u"删除0首无效歌曲\n新增16首有效歌曲");
  EXPECT_EQ(boxes.Requests()[2].text, u"删除0首无效歌曲\n新增0首有效歌曲");

  // A venue folder without its database, then no installer value at all.
  ASSERT_TRUE(zr::system::WriteRegistryString(zr::system::RegistryRoot::kLocalMachine, CScanSession::kInstallKey,
                                              CScanSession::kInstallValue, (tree_.Path() / "none").string()));
  session.MaintainSongTable();
  ASSERT_TRUE(zr::system::DeleteRegistryValue(zr::system::RegistryRoot::kLocalMachine, CScanSession::kInstallKey,
                                              CScanSession::kInstallValue));
  session.MaintainSongTable();
  ASSERT_EQ(boxes.Requests().size(), 5u);
  EXPECT_EQ(boxes.Requests()[3].text, u"Tarvo.dat文件打开时出错");
  EXPECT_EQ(boxes.Requests()[4].text, u"未找到Tarvo KTV");
}

}  // namespace
