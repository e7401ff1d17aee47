#include "scanner/sync/song_table_sync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/system/error_text.h"
#include "platform/system/message_box.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "song_tree.h"
#include "tests/platform/system/unprivileged_child.h"
#include "tests/platform/system/file_size_limit.h"
#include "tests/shared/fixtures/concurrent_writes.h"
#include "tests/shared/fixtures/interrupted_job.h"
#include "tests/shared/fixtures/write_lock_hook.h"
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

// Without a folder that was read there is nothing to judge rows by: a root typed wrong once
// deleted every row under it.
TEST_F(SongTableSyncTest, WithoutASuccessfulScanNothingIsDeletedOrAdded) {
  const std::string typo = (tree_.Path() / "nowhere").string();
  AddRow("900005", typo + "/Singer A/Gone.mpg");
  AddRow("900006", tree_.Root() + "Singer A/Gone.mpg");
  CKTVDir failed(typo);
  ASSERT_FALSE(failed.Scan());
  const CKTVDir* const attempts[] = {nullptr, &failed};
  for (const CKTVDir* scan : attempts) {
    const SongTableSyncResult result = CSongTableSync(venue_.Database()).Run(scan);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(Ids(), (Texts{"900005", "900006"}));
  }
  // The maintain button after "目录不存在" says why it does nothing.
  zr::system::RecordingMessageBoxes boxes;
  CScanSession session;
  session.Rescan(typo);
  EXPECT_FALSE(session.CanMaintainSongTable());
  session.MaintainSongTable();
  ASSERT_EQ(boxes.Requests().size(), 2u);
  EXPECT_EQ(boxes.Requests()[0].text, u"目录不存在");
  EXPECT_EQ(boxes.Requests()[1].text, u"请先读取KTV根目录");
  EXPECT_EQ(Ids(), (Texts{"900005", "900006"}));
}

// Names as a Linux disk may hold them; each row must lead back to its file on every later sync.
TEST_F(SongTableSyncTest, OddNamesAreKnownAgainOnTheNextSync) {
  struct Case {
    std::string file;   // below the root
    std::string name;   // the row's Name, UTF-8
    std::string singer;
  };
  const Case cases[] = {
      {"AC\\DC/Back\\In Black.mpg", "Back\\In Black", "AC\\DC"},
      {"Tab\tSinger/a\tb.avi", "a\tb", "Tab\tSinger"},
      {"Quote\"s/\"Hi\" 'there'.mkv", "\"Hi\" 'there'", "Quote\"s"},
      {"Emoji/\xF0\x9F\x8E\xA4 Mic.mpg", "\xF0\x9F\x8E\xA4 Mic", "Emoji"},
      {"\xB5\xCB\xC0\xF6\xBE\xFD/\xD4\xC2\xC1\xC1.mpg", "月亮", "邓丽君"},  // GBK bytes on disk
      {"Latin/caf\xE9.mpg", "caf\xEE\xBF\xA9", "Latin"},  // neither UTF-8 nor GBK: the byte kept as U+EFE9
  };
  SongTree odd("odd");
  for (const Case& c : cases) odd.File(c.file);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CKTVDir scan(odd.Root());
    ASSERT_TRUE(scan.Scan());
    const SongTableSyncResult result = CSongTableSync(venue_.Database()).Run(&scan);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(result.added, round == 0 ? static_cast<int>(std::size(cases)) : 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    zr::CAdoRecordset rs;
    rs.SetConnection(&venue_.Database());
    ASSERT_TRUE(rs.Open(u"select * from Song where Singer=" + zr::SqlQuote(zr::text::FileNameToDisplayText(
                                                                   c.file.substr(0, c.file.find('/'))))));
    ASSERT_FALSE(rs.IsEOF());
    std::u16string name, singer, file, py;
    rs.GetText(u"Name", name);
    rs.GetText(u"Singer", singer);
    rs.GetText(u"FileName", file);
    EXPECT_EQ(zr::text::Utf16ToUtf8(name), c.name);
    EXPECT_EQ(zr::text::Utf16ToUtf8(singer), c.singer);
    EXPECT_EQ(zr::text::Utf16ToFileName(file), odd.Root() + c.file);  // the file's own bytes
  }
  EXPECT_EQ(venue_.Column(u"select PY from Song where Name='月亮'", u"PY"), Texts{"YL"});
  EXPECT_EQ(venue_.Column(u"select WordNum from Song where Name='月亮'", u"WordNum"), Texts{"2"});
}

// A row written by the Windows programs names a file on a mapped drive: it is that file.
TEST_F(SongTableSyncTest, WindowsPathRowIsTheFileItNames) {
  ::setenv("ZR_DRIVE_K", tree_.Path().c_str(), 1);
  AddRow("900001", "K:\\Singer A\\Song.MPG");
  AddRow("900002", "k:\\SINGER A\\a.DAT");        // letter case as Windows keeps it
  AddRow("900003", "K:\\Singer A\\Gone.mpg");      // under the root, and gone
  AddRow("900004", "Q:\\Elsewhere\\Gone.mpg");     // another disk, not mounted
  const SongTableSyncResult first = Sync();
  const SongTableSyncResult second = Sync();
  ::unsetenv("ZR_DRIVE_K");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.deleted, 1);
  EXPECT_EQ(first.added, 14);  // 16 files, two of them known by their Windows rows
  EXPECT_EQ(std::tie(second.deleted, second.added), std::make_tuple(0, 0));
  EXPECT_EQ(venue_.Column(u"select SongID from Song where SongID<'900005' order by SongID", u"SongID"),
            (Texts{"900001", "900002", "900004"}));
  // No second row in the local spelling for either file.
  for (const char* file : {"Singer A/Song.MPG", "Singer A/a.dat"}) {
    EXPECT_EQ(venue_.Column(u"select SongID from Song where FileName=" + zr::SqlQuote(zr::text::FileNameToUtf16(tree_.Root() + file)),
                            u"SongID"),
              Texts{}) << file;
  }
}

// However the root is typed, the rows name the same files: no second row for any of them.
TEST_F(SongTableSyncTest, TheRootIsNormalisedBeforeItIsStored) {
  const std::string root = tree_.Path().string();
  const std::string parent = tree_.Path().parent_path().string();
  const std::string name = tree_.Path().filename().string();
  const std::string spellings[] = {root + "/./", root, root + "/", parent + "//" + name + "//",
                                   root + "/Singer A/..", parent + "/./" + name + "/Empty Singer/../"};
  for (const std::string& typed : spellings) {
    SCOPED_TRACE(typed);
    CKTVDir scan(typed);
    EXPECT_EQ(scan.RootText(), root + "/");
    ASSERT_TRUE(scan.Scan());
    const SongTableSyncResult result = CSongTableSync(venue_.Database()).Run(&scan);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(result.added, &typed == &spellings[0] ? 16 : 0);
  }
  EXPECT_EQ(venue_.Column(u"select count(*) as n from Song where FileName like '" +
                              zr::text::FileNameToUtf16(root) + u"/%' and FileName not like '%/./%' and "
                              u"FileName not like '%//%'",
                          u"n"),
            Texts{"16"});
  // A row stored before, under a root spelt with a dot, is its file too.
  ASSERT_TRUE(venue_.Run(u"update Song set FileName='" + zr::text::FileNameToUtf16(root) +
                         u"/./O''Brien/It''s Me.mpg' where Name='It''s Me'"));
  const SongTableSyncResult again = Sync();
  EXPECT_EQ(std::tie(again.deleted, again.added), std::make_tuple(0, 0));
}

// Rows in a folder that cannot be read stay, and the message names the folder. The sync runs in
// a child without root's privileges, where the folder's mode 000 applies.
TEST_F(SongTableSyncTest, RowsInAFolderThatCannotBeReadStay) {
  tree_.File("Locked/One.mpg");
  tree_.File("Locked/Two.mpg");
  ASSERT_TRUE(Sync().ok);  // all 18 files known
  fs::permissions(tree_.Path() / "Locked", fs::perms::none);
  venue_.CloseDatabase();
  venue_.GiveTo(65534);
  const auto messages = zr::testing::RunUnprivileged([&] {
    zr::system::RecordingMessageBoxes boxes;
    CScanSession session;
    session.Rescan(tree_.Root());
    session.MaintainSongTable();
    return boxes.Requests().empty() ? std::string() : zr::text::Utf16ToUtf8(boxes.Requests().back().text);
  });
  fs::permissions(tree_.Path() / "Locked", fs::perms::owner_all);
  ASSERT_TRUE(messages) << "the child could not run without privileges";
  EXPECT_EQ(*messages, "删除0首无效歌曲\n新增0首有效歌曲\n以下目录无法读取,其中的歌曲没有删除:\n" + tree_.Root() + "Locked/");
  EXPECT_EQ(venue_.Column(u"select count(*) as n from Song where Singer='Locked'", u"n"), Texts{"2"});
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

// Another program changes table Song after the sync has read it and before the sync writes (the
// scanner run a second time, an administrator's edit): the sync writes only what is still true
// then, numbers its rows without gaps, and counts only what it did.
TEST_F(SongTableSyncTest, WritesOnlyWhatIsStillTrueAfterAnotherProgramsChange) {
  const std::u16string song = zr::text::FileNameToUtf16(tree_.Root() + "Singer A/Song.MPG");
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // on the test's connection: another program
    int deleted;
    int added;
    int rows;               // in Song afterwards
    std::string greatest;   // the greatest number afterwards
    std::u16string check;   // a query on what the other program wrote, its column and value
    std::u16string column;
    Texts value;
  };
  const Case cases[] = {
      {"gives a scanned file a row",
       [&] { AddRow("900050", zr::text::Utf16ToUtf8(song)); },
       2, 15, 16, "900065", u"select SongID from Song where FileName=" + zr::SqlQuote(song), u"SongID", {"900050"}},
      {"gives a row about to go another file",
       [&] { ASSERT_TRUE(venue_.Run(u"update Song set FileName='/other/disk/moved.mpg' where SongID='900005'")); },
       1, 16, 17, "900023", u"select FileName from Song where SongID='900005'", u"FileName", {"/other/disk/moved.mpg"}},
      {"deletes a row about to go",
       [&] { ASSERT_TRUE(venue_.Run(u"delete from Song where SongID='900007'")); },
       1, 16, 16, "900023", u"select count(*) as n from Song where SongID='900007'", u"n", {"0"}},
      {"synchronises too",
       [&] { EXPECT_TRUE(Sync().ok); },
       0, 0, 16, "900023", u"select count(*) as n from Song where FileName=" + zr::SqlQuote(song), u"n", {"1"}},
  };
  CKTVDir scan(tree_.Root());
  ASSERT_TRUE(scan.Scan());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(venue_.Run(u"delete from Song"));
    AddRow("900005", tree_.Root() + "Singer A/Gone.mpg");
    AddRow("900007", tree_.Root() + "Singer A/Gone too.mpg");
    zr::CAdoConnection job;
    ASSERT_TRUE(zr::fixtures::OpenVenueDatabase(job, venue_.Folder()));
    zr::fixtures::CBeforeWriteLock other(job, c.meanwhile);
    ASSERT_TRUE(other.Installed());
    const SongTableSyncResult result = CSongTableSync(job).Run(&scan);
    EXPECT_TRUE(other.Ran());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.deleted, c.deleted);
    EXPECT_EQ(result.added, c.added);
    EXPECT_EQ(venue_.Number(u"select count(*) as n from Song", u"n"), c.rows);
    EXPECT_EQ(venue_.Number(u"select count(distinct FileName) as n from Song", u"n"), c.rows);  // no file twice
    EXPECT_EQ(Ids().back(), c.greatest);  // numbered one after another
    EXPECT_EQ(venue_.Column(c.check, c.column), c.value);
  }
}

// A player counts a song while a sync adds a venue's folder of 40,000 songs: every count gets
// in, and none waits longer than a second for the database (the player's wait is set to one
// second, so a longer one fails).
TEST_F(SongTableSyncTest, APlayersWritesGetInWhileASyncRuns) {
  constexpr int kFiles = 40000;
  constexpr int kPlayerWaitMs = 1000;
  tree_.ManySongs(kFiles, 400);
  AddRow("000001", "/other/disk/counted.mpg");
  CKTVDir scan(tree_.Root());
  ASSERT_TRUE(scan.Scan());
  zr::fixtures::CConcurrentWriter player(venue_.Folder(), u"update Song set DBCount=DBCount+1 where SongID='000001'",
                                         kPlayerWaitMs);
  ASSERT_TRUE(player.Opened());
  const SongTableSyncResult result = CSongTableSync(venue_.Database()).Run(&scan);
  player.Stop();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_GE(result.added, kFiles);
  EXPECT_EQ(player.Failed(), 0);
  EXPECT_GT(player.Ran(), 0);
  EXPECT_LE(player.LongestMs(), kPlayerWaitMs);
  std::printf("sync of %d files: the player's longest write %d ms\n", result.added, player.LongestMs());
  EXPECT_EQ(venue_.Number(u"select DBCount from Song where SongID='000001'", u"DBCount"), player.Ran());
  EXPECT_EQ(venue_.Number(u"select count(*) as n from Song", u"n"), result.added + 1);
}

// A sync killed at any point leaves the table as it was, and a second sync gives what one
// uninterrupted sync gives; a disk that fills part-way changes nothing and is named.
TEST_F(SongTableSyncTest, ASyncKilledOrFailingPartWayChangesNothingAndASecondRunFinishesIt) {
  // Two rows whose files are gone and one on another disk; the tree's 16 files come in.
  AddRow("900005", tree_.Root() + "Singer A/Gone.mpg");
  AddRow("900007", tree_.Root() + "Singer A/Gone too.mpg");
  AddRow("000001", "/other/disk/kept.mpg");
  ASSERT_TRUE(venue_.Run(u"pragma wal_checkpoint(TRUNCATE)"));
  venue_.CloseDatabase();
  const fs::path file = venue_.Folder() / "Tarvo.dat";
  const fs::path saved = file.string() + ".saved";
  fs::copy_file(file, saved, fs::copy_options::overwrite_existing);
  const auto restore = [&] {
    venue_.CloseDatabase();
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    fs::copy_file(saved, file, fs::copy_options::overwrite_existing);
  };
  CKTVDir scan(tree_.Root());
  ASSERT_TRUE(scan.Scan());
  const std::vector<std::string> before = zr::fixtures::TableDump(venue_.Database(), u"Song");
  const SongTableSyncResult whole = CSongTableSync(venue_.Database()).Run(&scan);
  ASSERT_TRUE(whole.ok) << whole.error;
  ASSERT_EQ(whole.deleted, 2);
  ASSERT_EQ(whole.added, 16);
  const std::vector<std::string> synced = zr::fixtures::TableDump(venue_.Database(), u"Song");

  for (const int written : {1, 2, 3, 10, 18}) {  // two deletes, then sixteen adds
    SCOPED_TRACE("killed at row " + std::to_string(written));
    restore();
    ASSERT_TRUE(zr::fixtures::RunKilled(venue_.Folder(), {u"Song"}, {zr::fixtures::KillPoint::kWrite, written},
                                        [&](zr::CAdoConnection& connection, const std::function<void()>&) {
                                          CSongTableSync(connection).Run(&scan);
                                        }));
    EXPECT_EQ(zr::fixtures::TableDump(venue_.Database(), u"Song"), before);
    EXPECT_TRUE(CSongTableSync(venue_.Database()).Run(&scan).ok);
    EXPECT_EQ(zr::fixtures::TableDump(venue_.Database(), u"Song"), synced);
  }

  restore();
  ASSERT_TRUE(venue_.Run(u"pragma wal_checkpoint(TRUNCATE)"));
  SongTableSyncResult full;
  {
    zr::testing::FileSizeLimit limit(1024);  // less than one page of the write-ahead log
    ASSERT_TRUE(limit.Active());
    full = CSongTableSync(venue_.Database()).Run(&scan);
  }
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.deleted, 0);
  EXPECT_EQ(full.added, 0);
  EXPECT_NE(full.error.find(zr::text::Utf16ToUtf8(zr::system::SystemErrorText(std::make_error_code(std::errc::file_too_large)))),
            std::string::npos)
      << full.error;
  EXPECT_EQ(zr::fixtures::TableDump(venue_.Database(), u"Song"), before);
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

namespace {

// A venue's tree as a Linux disk may hold it after years of copying: 2,000 songs with quotes,
// backslashes, tabs, emoji, GBK bytes and other bytes in their names, a singer folder that cannot
// be read, rows written by the Windows programs and rows of songs on other disks.
TEST_F(SongTableSyncTest, ThreeSyncsOfAnOddTreeChangeNothingAfterTheFirst) {
  SongTree odd("odd_tree");
  const char* singers[] = {"Singer %d", "O'Brien %d", "AC\\DC %d", "\xB8\xE8\xCA\xD6 %d", "歌手\t%d"};
  const char* titles[] = {"It's \"Q\" %d.mpg", "Back\\In %d.avi", "tab\there %d.mkv", "\xF0\x9F\x8E\xA4 %d.mpg",
                          "\xD4\xC2\xC1\xC1%d.mpg", "月亮代表我的心 %d.vob", "caf\xE9 %d.mpg", "plain %d.MPG"};
  char name[128];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(name, sizeof name, singers[(i / 100) % 5], i / 100);
    std::string file = name;
    std::snprintf(name, sizeof name, titles[i % 8], i);
    odd.File(file + "/" + name);
  }
  const std::string locked = odd.Root() + "Locked Singer/";
  int id = 900000;
  for (int i = 0; i < 20; ++i) {
    odd.File("Locked Singer/Song " + std::to_string(i) + ".mpg");
    AddRow(std::to_string(++id), locked + "Song " + std::to_string(i) + ".mpg");
  }
  ::setenv("ZR_DRIVE_K", odd.Path().c_str(), 1);
  AddRow("900021", "K:\\singer 0\\PLAIN 7.mpg");  // "Singer 0/plain 7.MPG", as the Windows programs wrote it
  AddRow("900022", "/no-such-disk/KTV/x.mpg");    // outside the root: not judged
  AddRow("900023", "Q:\\KTV\\y.mpg");             // a Windows disk that is not mounted
  AddRow("900024", odd.Root() + "Singer 1/gone.mpg");
  fs::permissions(odd.Path() / "Locked Singer", fs::perms::none);
  venue_.CloseDatabase();
  venue_.GiveTo(65534);

  const auto messages = zr::testing::RunUnprivileged([&] {
    zr::system::RecordingMessageBoxes boxes;
    CScanSession session;
    session.Rescan(odd.Root());
    for (int i = 0; i < 3; ++i) session.MaintainSongTable();
    std::string out;
    for (const auto& request : boxes.Requests()) out += zr::text::Utf16ToUtf8(request.text) + "\x1F";
    return out;
  });
  fs::permissions(odd.Path() / "Locked Singer", fs::perms::owner_all);
  ::unsetenv("ZR_DRIVE_K");
  ASSERT_TRUE(messages) << "the child could not run without privileges";
  const std::string unreadable = "\n以下目录无法读取,其中的歌曲没有删除:\n" + locked;
  EXPECT_EQ(*messages, "找到21位歌手\n2000首有效歌曲\x1F"
                       "删除1首无效歌曲\n新增1999首有效歌曲" + unreadable + "\x1F"
                       "删除0首无效歌曲\n新增0首有效歌曲" + unreadable + "\x1F"
                       "删除0首无效歌曲\n新增0首有效歌曲" + unreadable + "\x1F");

  EXPECT_EQ(venue_.Column(u"select count(*) as n from Song", u"n"), Texts{"2022"});
  EXPECT_EQ(venue_.Column(u"select count(distinct FileName) as n from Song", u"n"), Texts{"2022"});
  EXPECT_EQ(venue_.Column(u"select count(*) as n from Song where SongID between '900001' and '900023'", u"n"),
            Texts{"23"});
  EXPECT_EQ(venue_.Column(u"select SongID from Song where SongID='900024'", u"SongID"), Texts{});
  // Every added row leads back to a file of the tree, byte for byte.
  std::size_t unmatched = 0;
  for (const std::string& file : venue_.Column(u"select FileName from Song where SongID>'900024'", u"FileName")) {
    if (!fs::is_regular_file(zr::text::Utf16ToFileName(zr::text::Utf8ToUtf16(file)))) ++unmatched;
  }
  EXPECT_EQ(unmatched, 0u);
}

}  // namespace
