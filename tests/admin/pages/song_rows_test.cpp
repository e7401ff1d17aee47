// The Song page's table work without its window: the list's sort rows and filter, saving,
// batch adding, deleting songs with their files, and the song-folder scan.
#include "admin/pages/song_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "admin/pages/song_folder_scan.h"
#include "admin_venue.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/setup_table.h"
#include "shared/records/song_table.h"
#include "shared/records/transaction.h"
#include "tests/shared/fixtures/interrupted_job.h"
#include "tests/shared/fixtures/write_lock_hook.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;
using records::SongRow;
using testing::AdminVenue;
using Texts = std::vector<std::string>;

// Sets only number, name, singer and type; every other field keeps its SongRow default.
SongRow Row(std::u16string id, std::u16string name, std::u16string singer, int type = 1) {
  SongRow row;
  row.SongID = std::move(id);
  row.Name = std::move(name);
  row.Singer = std::move(singer);
  row.Type = type;
  return row;
}

TEST(SongFindFilter, EachCriterionAsTheListAppliesIt) {
  // One row for every case: type 83, name "Love Song", recommended, nine words, pinyin LS.
  SongRow dance = Row(u"100001", u"Love Song", u"Abc/王菲", 83);
  dance.Hit = 1;
  dance.WordNum = 9;
  dance.PY = u"LS";
  // Builds criteria from a default value changed by one setter, so each case enables exactly one
  // criterion.
  const auto with = [](auto set) {
    SongFindCriteria c;
    set(c);
    return c;
  };
  // Type 80 covers all of 80..89 while 83 matches only itself; 8 and 90 match nothing here. Names
  // compare against the row upper-cased, so "OVE S" matches and "love" does not; number and singer
  // match as parts of the stored text.
  const std::pair<SongFindCriteria, bool> cases[] = {
      {SongFindCriteria{}, true},
      {with([](auto& c) { c.UseType = true, c.Type = 80; }), true},  // a whole decade
      {with([](auto& c) { c.UseType = true, c.Type = 83; }), true},
      {with([](auto& c) { c.UseType = true, c.Type = 90; }), false},
      {with([](auto& c) { c.UseType = true, c.Type = 8; }), false},
      {with([](auto& c) { c.UseName = true, c.Name = u"OVE S"; }), true},  // upper-cased value contains it
      {with([](auto& c) { c.UseName = true, c.Name = u"love"; }), false},   // the dialog stores upper case
      {with([](auto& c) { c.UseSinger = true, c.Singer = u"王菲"; }), true},
      {with([](auto& c) { c.UseSongID = true, c.SongID = u"0001"; }), true},
      {with([](auto& c) { c.UsePY = true, c.PY = u"X"; }), false},
      {with([](auto& c) { c.UseHit = true, c.Hit = 0; }), false},
      {with([](auto& c) { c.UseWordNum = true, c.WordNum = 9; }), true},
      {with([](auto& c) { c.UseLang = true, c.Lang = 1; }), false},
      {with([](auto& c) { c.UseHC = true, c.HC = 0; }), true},
      {with([](auto& c) { c.UseSrcCode = true, c.SrcCode = u"ZZZ"; }), true},  // not applied here
  };
  int i = 0;
  // Each case prints its index when it fails.
  for (const auto& [criteria, passes] : cases) EXPECT_EQ(PassesCriteria(criteria, dance), passes) << "case " << i++;
  SongRow type89 = dance, type79 = dance;
  type89.Type = 89;
  type79.Type = 79;
  // The decade edges: 89 is inside 80's decade, 79 is outside.
  const SongFindCriteria dances = with([](auto& c) { c.UseType = true, c.Type = 80; });
  EXPECT_TRUE(PassesCriteria(dances, type89));
  EXPECT_FALSE(PassesCriteria(dances, type79));
}

TEST(SongListTexts, ColumnsAsTheListShowsThem) {
  // Type 81, language 9, HC 1, nine-tenths of the columns formatted: row number first, then the
  // row's fields.
  SongRow song = Row(u"900001", u"歌", u"手", 81);
  song.Lang = 9;
  song.HC = 1;
  song.WordNum = 3;
  song.DBCount = 12;
  song.PY = u"G";
  // Language 9 shows as 其它, HC 1 as " 是", word count as "%3d" ("  3") and plays as "%4d" ("  12").
  EXPECT_EQ(SongListTexts(song, 7), (std::vector<std::u16string>{u"7", u"900001", u"歌", u"手", u"其它", u"舞曲-迪斯科",
                                                                  u" 是", u"  3", u"G", u"  12"}));
}

class SongTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(venue_.Made()); }
  CAdoConnection& Db() { return venue_.Database(); }
  // Opens table Song afresh for each row, so rows can be added between other work.
  void Add(const SongRow& row) {
    CAdoRecordset table;
    table.SetConnection(&Db());
    ASSERT_EQ(table.Open(u"Song", db::kCmdTable), 1);
    ASSERT_TRUE(records::AddSongRow(table, row));
  }
  // Replaces the extra song folders with exactly the given list and saves the settings.
  void SetPathFolders(const std::vector<fs::path>& folders) {
    records::PlayerSettings settings = records::LoadPlayerSettings(Db());
    settings.Folders.clear();
    for (const fs::path& folder : folders) settings.Folders.push_back(text::Utf8ToUtf16(folder.string()));
    ASSERT_TRUE(records::SavePlayerSettings(Db(), settings));
  }
  // Creates any missing parent folders and writes one byte, so the file exists with content.
  fs::path Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
  }
  // Numbers in ascending order, for comparing the table's whole content.
  Texts Ids() { return venue_.Column(u"select SongID from Song order by SongID", u"SongID"); }
  fs::path SongFolder() const { return venue_.Folder() / "Song"; }

  AdminVenue venue_{"songrows"};
};

TEST_F(SongTableTest, EverySortRowOrdersTheListAndTheFilterKeepsTheOrder) {
  {
    // 3000 rows in one transaction, committed before any list is read.
    records::CTransaction transaction(Db());
    CAdoRecordset table;
    table.SetConnection(&Db());
    ASSERT_EQ(table.Open(u"Song", db::kCmdTable), 1);
    for (int i = 0; i < 3000; ++i) {
      // Spread the keys so that no order is the insertion order.
      const int k = (i * 7919) % 3000;
      SongRow song = Row(text::Utf8ToUtf16(std::to_string(100000 + k)), text::Utf8ToUtf16("歌" + std::to_string(k % 97)),
                         text::Utf8ToUtf16("歌手" + std::to_string(k % 31)), (k % 3 == 0) ? 80 + k % 10 : 1 + k % 6);
      song.Lang = k % 7;
      song.HC = k % 2;
      song.WordNum = k % 9 + 1;
      song.PY = text::Utf8ToUtf16(std::string(1, static_cast<char>('A' + k % 26)) + std::to_string(k % 5));
      song.DBCount = k % 50;
      ASSERT_TRUE(records::AddSongRow(table, song));
    }
    table.Close();
    ASSERT_TRUE(transaction.Commit());
  }
  using Key = std::function<std::tuple<std::u16string, int, int, std::u16string>(const SongRow&)>;
  // The key each sort row must follow: 9 is most plays first (negated count), 10 is word count
  // then pinyin, 11 is language, word count, then pinyin; unused tuple places stay fixed.
  const std::pair<int, Key> orders[] = {
      {1, [](const SongRow& s) { return std::tuple(s.SongID, 0, 0, std::u16string()); }},
      {2, [](const SongRow& s) { return std::tuple(s.Name, 0, 0, std::u16string()); }},
      {3, [](const SongRow& s) { return std::tuple(s.Singer, 0, 0, std::u16string()); }},
      {4, [](const SongRow& s) { return std::tuple(std::u16string(), s.Lang, 0, std::u16string()); }},
      {5, [](const SongRow& s) { return std::tuple(std::u16string(), s.Type, 0, std::u16string()); }},
      {6, [](const SongRow& s) { return std::tuple(std::u16string(), s.HC, 0, std::u16string()); }},
      {7, [](const SongRow& s) { return std::tuple(std::u16string(), s.WordNum, 0, std::u16string()); }},
      {8, [](const SongRow& s) { return std::tuple(s.PY, 0, 0, std::u16string()); }},
      {9, [](const SongRow& s) { return std::tuple(std::u16string(), -s.DBCount, 0, std::u16string()); }},
      {10, [](const SongRow& s) { return std::tuple(std::u16string(), s.WordNum, 0, s.PY); }},
      {11, [](const SongRow& s) { return std::tuple(std::u16string(), s.Lang, s.WordNum, s.PY); }},
  };
  for (const auto& [sort_row, key] : orders) {
    const auto rows = ListSongs(Db(), sort_row, {});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3000u);
    // is_sorted with a strict less allows ties in any order, so only the key fields are checked.
    EXPECT_TRUE(std::is_sorted(rows->begin(), rows->end(), [&](const SongRow& a, const SongRow& b) { return key(a) < key(b); }))
        << text::Utf16ToUtf8(kSongSortOrders[static_cast<std::size_t>(sort_row)].label);
  }
  // Decade 80 and a singer containing 歌手3, which also matches 歌手30 and 歌手31.
  SongFindCriteria dances;
  dances.UseType = true;
  dances.Type = 80;
  dances.UseSinger = true;
  dances.Singer = u"歌手3";
  // Filtered under sort row 11, checking the filter on a sorted list.
  const auto filtered = ListSongs(Db(), 11, dances);
  ASSERT_TRUE(filtered);
  EXPECT_FALSE(filtered->empty());
  for (const SongRow& song : *filtered) {
    EXPECT_TRUE(song.Type >= 80 && song.Type <= 89);
    EXPECT_NE(song.Singer.find(u"歌手3"), std::u16string::npos);
  }
}

TEST_F(SongTableTest, SaveWritesTheRowAndARefusedSaveLeavesItAsStored) {
  Add(Row(u"100001", u"原名", u"歌手"));
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,Name) values ('100001','总库名')"));
  std::optional<SongEditRecord> record = LoadSongRow(Db(), u"100001");
  ASSERT_TRUE(record);
  record->Name = u"新名";
  record->Singer = u"";
  record->WavSpeed = -500;
  // The false flag saves over an existing row; the write-back then copies the record into AllSong.
  ASSERT_TRUE(SaveSongRow(Db(), *record, false));
  ASSERT_TRUE(WriteBackToAllSong(Db(), *record));
  // Loading again gives back the record exactly as saved.
  EXPECT_EQ(LoadSongRow(Db(), u"100001"), record);
  EXPECT_EQ(venue_.Column(u"select Name from AllSong", u"Name"), Texts{"新名"});
  // An empty singer is stored as NULL, not as an empty text.
  EXPECT_EQ(venue_.Column(u"select count(*) as n from Song where Singer is null", u"n"), Texts{"1"});

  // The trigger refuses only the name 坏, so earlier saves are unaffected.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse before update on Song when new.Name='坏' "
                         u"begin select raise(abort,'refused'); end"));
  SongEditRecord refused = *record;
  refused.Name = u"坏";
  // The refused save reports false and the row reads as before it.
  EXPECT_FALSE(SaveSongRow(Db(), refused, false));
  EXPECT_EQ(LoadSongRow(Db(), u"100001"), record);

  SongEditRecord missing = *record;
  missing.SongID = u"100002";
  // With false the save only updates, and no row 100002 exists yet.
  EXPECT_FALSE(SaveSongRow(Db(), missing, false));  // no such row: nothing written
  EXPECT_TRUE(SaveSongRow(Db(), missing, true));
  // With true it inserts, so a second insert of the same number fails.
  EXPECT_FALSE(SaveSongRow(Db(), missing, true));  // the number is taken
}

TEST_F(SongTableTest, BatchAddNumbersOnFromTheGreatestAsPopSongs) {
  // New numbers continue from the greatest self-added number, here 900041.
  Add(Row(u"900041", u"A", u""));
  const std::vector<fs::path> files = {"/songs/一.mpg", "/songs/two.avi", "/songs/三.zrv"};
  const BatchAddResult result = BatchAddSongs(Db(), files);
  EXPECT_TRUE(result.refused.empty());
  ASSERT_EQ(result.added.size(), 3u);
  // The three files become 900042, 900043 and 900044, in the order given.
  EXPECT_EQ(Ids(), (Texts{"900041", "900042", "900043", "900044"}));
  EXPECT_EQ(venue_.Column(u"select Name from Song where Type=1 and SongID>'900041' order by SongID", u"Name"),
            (Texts{"一.mpg", "two.avi", "三.zrv"}));
  EXPECT_EQ(venue_.Column(u"select FileName from Song where SongID='900044'", u"FileName"), Texts{"/songs/三.zrv"});

  // With 999999 taken there is no number above it, so the batch refuses every file.
  Add(Row(u"999999", u"Z", u""));
  const BatchAddResult full = BatchAddSongs(Db(), {"/songs/x.mpg"});
  EXPECT_TRUE(full.numbers_exhausted);
  EXPECT_EQ(full.refused, std::vector<fs::path>{"/songs/x.mpg"});
  // The next self-added number is empty once 999999 exists.
  EXPECT_FALSE(records::NextSelfAddedSongId(Db()));
}

TEST_F(SongTableTest, DeleteRemovesTheRowFirstThenItsFilesSparingNamesInUse) {
  const fs::path path_folder = venue_.Base() / "path1";
  fs::create_directories(path_folder);
  SetPathFolders({path_folder});
  // The venue's own Song folder plus path1: two folders.
  const std::vector<std::string> folders = records::VenueSongFolders(Db());
  ASSERT_EQ(folders.size(), 2u);

  // A container song: its .zrv in one folder, a .zrd in another.
  Add(Row(u"100001", u"A", u""));
  // A container song's files are named by its number and may lie in different song folders; both
  // go.
  const fs::path zrv = Touch(SongFolder() / "100001.zrv");
  const fs::path zrd = Touch(path_folder / "100001.zrd");
  // Self-added songs whose own files were moved into the song folders.
  SongRow moved = Row(u"900001", u"B", u"");
  // The stored path no longer exists, but a file of the same name in a song folder is deleted in
  // its place.
  moved.FileName = u"/gone/moved.mpg";
  Add(moved);
  const fs::path moved_file = Touch(SongFolder() / "moved.mpg");
  // 900002 and 900003 both name a shared.mpg; the file in path1 is 900003's stored path, so
  // deleting 900002 keeps it.
  SongRow shared = Row(u"900002", u"C", u"");
  shared.FileName = u"/gone/shared.mpg";
  Add(shared);
  SongRow other = Row(u"900003", u"D", u"");
  other.FileName = text::Utf8ToUtf16((path_folder / "shared.mpg").string());
  Add(other);
  const fs::path shared_file = Touch(path_folder / "shared.mpg");
  // A self-added song whose file is where it says (in a folder below a song folder).
  SongRow own = Row(u"900004", u"E", u"");
  // A file in a folder below a song folder counts as inside it and is deleted.
  const fs::path own_file = Touch(path_folder / "own" / "own.mpg");
  own.FileName = text::Utf8ToUtf16(own_file.string());
  Add(own);

  EXPECT_EQ(DeleteSongRow(Db(), u"100001", folders, true), DeleteSongResult::kDeleted);
  EXPECT_FALSE(fs::exists(zrv));
  EXPECT_FALSE(fs::exists(zrd));
  EXPECT_EQ(DeleteSongRow(Db(), u"900001", folders, true), DeleteSongResult::kDeleted);
  EXPECT_FALSE(fs::exists(moved_file));
  EXPECT_EQ(DeleteSongRow(Db(), u"900002", folders, true), DeleteSongResult::kDeleted);
  EXPECT_TRUE(fs::exists(shared_file)) << "another song's file of the same name";
  EXPECT_EQ(DeleteSongRow(Db(), u"900004", folders, true), DeleteSongResult::kDeleted);
  EXPECT_FALSE(fs::exists(own_file));
  EXPECT_EQ(Ids(), Texts{"900003"});

  // A row the table refuses to delete stays, and so do its files.
  ASSERT_TRUE(venue_.Run(u"create trigger keep before delete on Song begin select raise(abort,'kept'); end"));
  // The row goes first, so when the table refuses, its files are never touched.
  EXPECT_EQ(DeleteSongRow(Db(), u"900003", folders, true), DeleteSongResult::kNotDeleted);
  EXPECT_TRUE(fs::exists(shared_file));
  EXPECT_EQ(Ids(), Texts{"900003"});
}

// A song list from another venue may name any file. The delete with files removes only song
// files inside the song folders: the database, the program folder's settings, skins and
// programs, files of other kinds and files elsewhere stay, however the path is spelt, and each is
// named with the reason. The row goes either way.
TEST_F(SongTableTest, DeleteWithFilesKeepsWhatIsNoSongFileAndSaysWhy) {
  // The song folders here are the venue's Song folder and path1.
  const fs::path path_folder = venue_.Base() / "path1";
  fs::create_directories(path_folder);
  SetPathFolders({path_folder});
  const std::vector<std::string> folders = records::VenueSongFolders(Db());
  const fs::path program = venue_.Folder();
  // The venue's database file, which the cases try to reach by several spellings.
  ASSERT_TRUE(fs::exists(program / "Tarvo.dat"));
  const std::string database = (program / "Tarvo.dat").string();
  const fs::path link = path_folder / "link.mpg";
  // A song-named link in a song folder that points at the database.
  fs::create_symlink(program / "Tarvo.dat", link);
  // Each case: the stored FileName, the file made for it, and the reason it must be kept (empty:
  // it is deleted).
  const struct {
    // The database is reached through .. and in capitals and through the link; ZR.ini, a .dat
    // under Skin and an extensionless program stay as program-folder files even though .dat is a
    // playable kind; a .txt is no song file; paths outside the song folders stay, also when
    // reached from path1 through ..; c.MPG below the program's Song folder and d.zrv are deleted.
    std::string stored;  // FileName as the list brought it
    fs::path file;       // the file it names, made for the case (empty: none)
    std::u16string reason;  // empty: deleted
  } cases[] = {
      {database, {}, u"是本店的歌库数据库"},
      {(program / "Song" / ".." / "TARVO.DAT").string(), {}, u"是本店的歌库数据库"},
      {link.string(), {}, u"是本店的歌库数据库"},
      {(program / "ZR.ini").string(), program / "ZR.ini", u"在程序文件夹中(设置、皮肤或程序文件)"},
      {(program / "Skin" / "red.dat").string(), program / "Skin" / "red.dat", u"在程序文件夹中(设置、皮肤或程序文件)"},
      {(program / "ZRPlayer").string(), program / "ZRPlayer", u"在程序文件夹中(设置、皮肤或程序文件)"},
      {(path_folder / "notes.txt").string(), path_folder / "notes.txt", u"不是歌曲文件"},
      {(venue_.Base() / "elsewhere" / "a.mpg").string(), venue_.Base() / "elsewhere" / "a.mpg", u"不在歌曲文件夹中"},
      {(path_folder / ".." / "elsewhere" / "b.mpg").string(), venue_.Base() / "elsewhere" / "b.mpg", u"不在歌曲文件夹中"},
      {(program / "Song" / "sub" / "c.MPG").string(), program / "Song" / "sub" / "c.MPG", u""},
      {(path_folder / "d.zrv").string(), path_folder / "d.zrv", u""},
  };
  // Each case gets its own number from 900101 upward.
  int number = 900100;
  for (const auto& c : cases) {
    // Cases with no file name an existing file, the database, so nothing is made for them.
    if (!c.file.empty() && !fs::exists(c.file)) Touch(c.file);
    const std::u16string id = text::Utf8ToUtf16(std::to_string(++number));
    SongRow row = Row(id, u"歌", u"");
    row.FileName = text::FileNameToUtf16(c.stored);
    Add(row);
    std::vector<records::KeptSongFile> kept;
    // The delete reports kDeleted in every case: the row goes whether or not its file stays.
    EXPECT_EQ(DeleteSongRow(Db(), id, folders, true, &kept), DeleteSongResult::kDeleted) << c.stored;
    if (c.reason.empty()) {
      EXPECT_TRUE(kept.empty()) << c.stored;
      EXPECT_FALSE(fs::exists(c.file)) << c.stored;
    } else {
      ASSERT_EQ(kept.size(), 1u) << c.stored << ": " << text::Utf16ToUtf8(KeptFilesMessage(kept));
      EXPECT_EQ(kept[0].reason, c.reason) << c.stored;
      EXPECT_TRUE(fs::exists(kept[0].file)) << c.stored;
      // equivalent resolves .. and links, so a kept path is matched with the file made for the
      // case.
      if (!c.file.empty()) EXPECT_TRUE(fs::equivalent(kept[0].file, c.file)) << c.stored;
      // The message names each kept file with its reason in parentheses.
      EXPECT_NE(KeptFilesMessage(kept).find(text::FileNameToDisplayText(kept[0].file.string()) + u" (" + c.reason + u")"),
                std::u16string::npos);
    }
  }
  // The database and the link survive every case, and all rows are gone.
  EXPECT_TRUE(fs::exists(program / "Tarvo.dat"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(Ids().empty());
  // The database still opens and answers.
  EXPECT_TRUE(venue_.Run(u"select count(*) from Song"));
}

// Kinds the player plays, by extension in any letter case.
TEST(SongFiles, PlayableKinds) {
  // Any letter case, a dotted stem or a path before the name is accepted.
  for (const char* yes : {"a.zrv", "a.ZRD", "a.mpg", "a.Vob", "a.dat", "a.mp3", "a.mkv", "x/y.rmvb", "a.b.avi"})
    EXPECT_TRUE(records::IsPlayableSongFile(yes)) << yes;
  // Refused: no extension, a bare ".mpg", an empty extension, a longer extension and a suffix
  // after a playable one.
  for (const char* no : {"a.txt", "a.ini", "a", ".mpg", "a.mpg.bak", "a.exe", "a.", "a.zrvx", "a.dat-wal"})
    EXPECT_FALSE(records::IsPlayableSongFile(no)) << no;
}

class SongFolderScanTest : public SongTableTest {
 protected:
  // Five songs in play: 100001 without a file, 100002 with 100002.ZRD in capitals, and AllSong
  // numbers 123456 and 234567 with files and 345678 without.
  void SetUp() override {
    SongTableTest::SetUp();
    path_folder_ = venue_.Base() / "path1";
    fs::create_directories(path_folder_);
    SetPathFolders({path_folder_});
    Add(Row(u"100001", u"无文件", u""));
    Add(Row(u"100002", u"有容器", u""));
    Touch(path_folder_ / "100002.ZRD");
    // WavSpeed -500 on 123456 checks that the scan copies master fields into the rows it adds.
    ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,SrcCode,Name,WavSpeed) values "
                           u"('123456','A1','视频',-500),('234567','B2','容器',0),('345678','C3','无',0)"));
    Touch(SongFolder() / "123456.mpg");
    Touch(path_folder_ / "234567.zrv");
    // 999998.mpg has a number missing from AllSong and zrvideo.mpg has none; neither adds a row.
    Touch(path_folder_ / "999998.mpg");  // not in the master table
    Touch(path_folder_ / "zrvideo.mpg");  // no song number
  }
  fs::path path_folder_;
};

TEST_F(SongFolderScanTest, DropsRowsWithoutFilesAndAddsKnownFiles) {
  int last_progress = -1;
  // The callback gets a running total; its last value must equal the final total.
  const SongFolderScanResult result =
      ScanSongFolders(Db(), records::VenueSongFolders(Db()), [&](int total) { last_progress = total; });
  EXPECT_TRUE(result.stored);
  EXPECT_EQ(result.removed, 1);
  EXPECT_EQ(result.added, 2);
  // 1 removed (100001), 2 added (123456, 234567), 3 rows in all.
  EXPECT_EQ(result.total, 3);
  EXPECT_EQ(last_progress, 3);
  EXPECT_TRUE(result.unavailable.empty());
  EXPECT_EQ(Ids(), (Texts{"100002", "123456", "234567"}));
  // The found file is stored by name only, without its folder.
  EXPECT_EQ(venue_.Column(u"select FileName from Song where SongID='123456'", u"FileName"), Texts{"123456.mpg"});
  EXPECT_EQ(venue_.Column(u"select SrcCode from Song where SongID='123456'", u"SrcCode"), Texts{"A1"});
  EXPECT_EQ(venue_.Column(u"select WavSpeed from Song where SongID='123456'", u"WavSpeed"), Texts{"-500"});
  // A container song is added with no FileName.
  EXPECT_EQ(venue_.Column(u"select count(*) as n from Song where SongID='234567' and FileName is null", u"n"), Texts{"1"});
}

TEST_F(SongFolderScanTest, KeepsEveryRowWhileAFolderIsMissing) {
  // A registered folder that does not exist.
  const fs::path missing = venue_.Base() / "unplugged";
  SetPathFolders({path_folder_, missing});
  SongRow own = Row(u"900001", u"自添", u"");
  own.FileName = text::Utf8ToUtf16((venue_.Base() / "usb" / "a.mpg").string());
  Add(own);
  // While any song folder is missing, no row is removed, but known files are still added.
  const SongFolderScanResult result = ScanSongFolders(Db(), records::VenueSongFolders(Db()));
  EXPECT_EQ(result.removed, 0);
  // The missing folder is reported with a trailing slash.
  EXPECT_EQ(result.unavailable, std::vector<std::string>{missing.string() + "/"});
  EXPECT_EQ(Ids(), (Texts{"100001", "100002", "123456", "234567", "900001"}));

  // With every song folder there, the self-added song's own missing folder still keeps it.
  SetPathFolders({path_folder_});
  // Now every song folder exists: 100001 goes, but 900001 stays because the folder of its own
  // stored file is missing and reported.
  const SongFolderScanResult second = ScanSongFolders(Db(), records::VenueSongFolders(Db()));
  EXPECT_EQ(second.removed, 1);  // 100001
  EXPECT_EQ(second.unavailable, std::vector<std::string>{(venue_.Base() / "usb").string() + "/"});
  EXPECT_EQ(Ids(), (Texts{"100002", "123456", "234567", "900001"}));
}

// Another ZRSetup changes table Song after the scan has read it and before the scan writes: the
// scan writes only what is still true then, and counts only what it did.
TEST_F(SongFolderScanTest, WritesOnlyWhatIsStillTrueAfterAnotherProgramsChange) {
  // Each case: a change made between the scan's read and its write, the counts the scan must
  // report, and a query showing the other change survived.
  struct Case {
    const char* what;
    // Runs on the test's connection at the moment the scan's connection is about to write.
    std::function<void()> meanwhile;  // on the test's connection: another program
    int removed;
    int added;
    Texts ids;
    std::u16string check;  // a query on what the other program wrote, its column and value
    std::u16string column;
    Texts value;
  };
  const std::vector<std::string> folders = records::VenueSongFolders(Db());
  // Inserting 123456 first leaves one add; pointing 100001 at a file or deleting it leaves nothing
  // to remove; a whole scan in between leaves nothing to do, and SrcCode A1 appears once.
  const Case cases[] = {
      {"adds a row for a found file",
       [&] {
         ASSERT_TRUE(venue_.Run(u"insert into Song (SongID,Name,FileName) values ('123456','别处加的','123456.mpg')"));
       },
       1, 1, {"100002", "123456", "234567"}, u"select Name from Song where SongID='123456'", u"Name", {"别处加的"}},
      {"points the row about to go at a file",
       [&] { ASSERT_TRUE(venue_.Run(u"update Song set FileName='999998.mpg' where SongID='100001'")); },
       0, 2, {"100001", "100002", "123456", "234567"}, u"select FileName from Song where SongID='100001'",
       u"FileName", {"999998.mpg"}},
      {"deletes the row about to go",
       [&] { ASSERT_TRUE(venue_.Run(u"delete from Song where SongID='100001'")); },
       0, 2, {"100002", "123456", "234567"}, u"select count(*) as n from Song where SongID='100001'", u"n", {"0"}},
      {"scans the folders too",
       [&] { EXPECT_TRUE(ScanSongFolders(Db(), folders).stored); },
       0, 0, {"100002", "123456", "234567"}, u"select count(*) as n from Song where SrcCode='A1'", u"n", {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same two rows; AllSong and the files stay as SetUp made them.
    ASSERT_TRUE(venue_.Run(u"delete from Song"));
    Add(Row(u"100001", u"无文件", u""));
    Add(Row(u"100002", u"有容器", u""));
    // The scan runs on its own connection, so the hook can run the other program's change from the
    // test's connection before the scan writes.
    CAdoConnection job;
    ASSERT_TRUE(fixtures::OpenVenueDatabase(job, venue_.Folder()));
    fixtures::CBeforeWriteLock other(job, c.meanwhile);
    ASSERT_TRUE(other.Installed());
    // The counts must reflect only the rows the scan itself changed.
    const SongFolderScanResult result = ScanSongFolders(job, folders);
    EXPECT_TRUE(other.Ran());
    EXPECT_TRUE(result.stored);
    EXPECT_EQ(result.removed, c.removed);
    EXPECT_EQ(result.added, c.added);
    EXPECT_EQ(result.total, static_cast<int>(c.ids.size()));
    EXPECT_EQ(Ids(), c.ids);
    EXPECT_EQ(venue_.Column(c.check, c.column), c.value);
  }
}

}  // namespace
}  // namespace zr::admin
