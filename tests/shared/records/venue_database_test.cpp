/*
 * Tests the venue database on a fresh password-protected file for each test. It covers table and
 * index layout, SQL behaviour such as caseless text comparison and autonumbers, transactions and
 * savepoints, player settings kept in Setup, pictures, self-added song numbers, song folders,
 * singer recounts and song rows. The fixture points ZR_PROGRAM_FOLDER at its temporary folder,
 * then creates and opens the file; its helpers run statements or read a query's first column as
 * text.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/setup_table.h"
#include "shared/records/singer_table.h"
#include "shared/records/song_files.h"
#include "shared/records/song_codes.h"
#include "shared/records/song_table.h"
#include "shared/records/table_schema.h"
#include "shared/records/venue_database.h"
#include "shared/records/transaction.h"
#include "shared/settings/venue_settings.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::records;

namespace {

// The quote and semicolon mean the password must reach creation and opening as data, not as SQL
// text.
constexpr std::string_view kPassword = "pass'word;1";

// A fresh venue database in a temporary folder, open on `db`.
class VenueDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A separate folder per test and process keeps runs apart, and remove_all clears leftovers
    // from an aborted run.
    folder_ = fs::temp_directory_path() /
              ("zr_records_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ::setenv("ZR_PROGRAM_FOLDER", folder_.c_str(), 1);
    file_ = folder_ / "Tarvo.dat";
    // The new file gets default PlayerSettings, which later tests compare against.
    ASSERT_TRUE(CreateVenueDatabase(file_, kPassword, PlayerSettings()));
    ASSERT_EQ(db_.OpenAccess(file_.u16string(), kPassword), 1);
  }
  void TearDown() override {
    db_.Close();
    ::unsetenv("ZR_PROGRAM_FOLDER");
    fs::remove_all(folder_);
  }

  // Runs a statement; true when it ran.
  bool Run(std::u16string_view sql) {
    CAdoRecordset rs;
    rs.SetConnection(&db_);
    // True only when Open returns 1.
    return rs.Open(sql) == 1;
  }
  // The first column of every row of a query, as text.
  std::vector<std::u16string> Column(std::u16string_view sql) {
    std::vector<std::u16string> values;
    CAdoRecordset rs;
    rs.SetConnection(&db_);
    // A failed query gives an empty vector, which looks the same as a query with no rows.
    if (rs.Open(sql) != 1) return values;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::u16string value;
      // Column 0 is read as text whatever its stored type, so counts come back as strings such as
      // "2".
      rs.GetTextAt(0, value);
      values.push_back(value);
    }
    return values;
  }
  void AddSong(std::u16string_view id, std::u16string_view singer = u"") {
    // An empty singer is stored as NULL, not ''; both values go through SqlQuote.
    ASSERT_TRUE(Run(u"insert into Song (SongID, Singer) values (" + SqlQuote(id) + u", " +
                    (singer.empty() ? std::u16string(u"NULL") : SqlQuote(singer)) + u")"));
  }

  fs::path folder_;
  fs::path file_;
  CAdoConnection db_;
};

// Opens the whole table in table mode and lists its field names in column order, or returns an
// empty list if it fails to open.
std::vector<std::u16string> FieldNames(CAdoConnection& db, std::u16string_view table) {
  CAdoRecordset rs;
  rs.SetConnection(&db);
  std::vector<std::u16string> names;
  if (rs.Open(table, db::kCmdTable) != 1) return names;
  for (long i = 0; i < rs.GetFieldCount(); ++i) {
    names.push_back(rs.Object()->Info(static_cast<int>(i))->name);
  }
  return names;
}

}  // namespace

TEST_F(VenueDatabaseTest, HoldsEveryTableWithItsColumnOrder) {
  for (const TableDefinition& table : VenueTables()) {
    EXPECT_FALSE(FieldNames(db_, text::Utf8ToUtf16(table.name)).empty()) << table.name;
  }
  const std::vector<std::u16string> song = FieldNames(db_, u"Song");
  const std::vector<std::u16string> song_head = {
      u"SongID", u"SrcCode", u"Name", u"Singer", u"FileName", u"Lang", u"Type", u"HC",
      u"WordNum", u"PY", u"DBCount", u"Hit", u"WavCount", u"WavType", u"WavValue", u"WavSpeed"};
  // Only the leading columns are pinned: Song's first 16 and AllSong's first 10 keep this order,
  // and more may follow.
  ASSERT_GE(song.size(), 18u);
  EXPECT_EQ(std::vector<std::u16string>(song.begin(), song.begin() + 16), song_head);
  const std::vector<std::u16string> all_song = FieldNames(db_, u"AllSong");
  const std::vector<std::u16string> all_head = {u"SongID", u"SrcCode", u"Name", u"Singer", u"Lang",
                                                u"Type", u"HC", u"WordNum", u"PY", u"DBCount"};
  ASSERT_GE(all_song.size(), 15u);
  EXPECT_EQ(std::vector<std::u16string>(all_song.begin(), all_song.begin() + 10), all_head);
  // Menu has 49 fields, and MenuB matches it name for name.
  EXPECT_EQ(FieldNames(db_, u"Menu").size(), 49u);
  EXPECT_EQ(FieldNames(db_, u"Menu"), FieldNames(db_, u"MenuB"));
}

TEST_F(VenueDatabaseTest, AllSongIsLookedUpBySrcCodeThroughItsIndex) {
  EXPECT_EQ(Column(u"select name from sqlite_master where type='index' and tbl_name='AllSong' and "
                   u"sql like '%SrcCode%'"),
            std::vector<std::u16string>{u"AllSongSrcCode"});
  {
    CAdoRecordset plan;
    plan.SetConnection(&db_);
    // The planner's detail text for a SrcCode lookup must name the index.
    ASSERT_EQ(plan.Open(u"explain query plan select * from AllSong where SrcCode='A1'"), 1);
    std::u16string detail;
    plan.GetText(u"detail", detail);
    EXPECT_NE(detail.find(u"AllSongSrcCode"), std::u16string::npos) << text::Utf16ToUtf8(detail);
  }
  // An older file without the index gains it, and asking again changes nothing.
  ASSERT_TRUE(Run(u"drop index AllSongSrcCode"));
  EXPECT_TRUE(CreateIndexes(db_, VenueIndexes()));
  // Running it a second time still succeeds, and the index is counted once.
  EXPECT_TRUE(CreateIndexes(db_, VenueIndexes()));
  EXPECT_EQ(Column(u"select count(*) from sqlite_master where name='AllSongSrcCode'"),
            std::vector<std::u16string>{u"1"});
}

TEST_F(VenueDatabaseTest, SavepointsUndoOnlyTheirOwnPart) {
  // Within one transaction, a released savepoint keeps its insert, while one left without Release
  // rolls back only its own delete and insert. The commit then holds 100000 and 100002.
  CTransaction transaction(db_);
  ASSERT_TRUE(transaction.Active());
  {
    CSavepoint kept(db_, u"record");
    ASSERT_TRUE(kept.Active());
    ASSERT_TRUE(Run(u"insert into AllSong (SongID) values ('100000')"));
    EXPECT_TRUE(kept.Release());
  }
  {
    CSavepoint undone(db_, u"record");
    ASSERT_TRUE(Run(u"delete from AllSong"));
    ASSERT_TRUE(Run(u"insert into AllSong (SongID) values ('100001')"));
  }  // left without a release: both statements are undone, the transaction goes on
  ASSERT_TRUE(Run(u"insert into AllSong (SongID) values ('100002')"));
  ASSERT_TRUE(transaction.Commit());
  EXPECT_EQ(Column(u"select SongID from AllSong order by SongID"), (std::vector<std::u16string>{u"100000", u"100002"}));
  {
    // Outside a transaction a savepoint is one of its own.
    CSavepoint alone(db_, u"alone");
    // With no outer transaction, leaving the scope without Release undoes this delete, so both
    // rows stay.
    ASSERT_TRUE(Run(u"delete from AllSong"));
  }
  EXPECT_EQ(Column(u"select count(*) from AllSong"), std::vector<std::u16string>{u"2"});
}

TEST_F(VenueDatabaseTest, TextComparesWithoutCaseAndDatesAreText) {
  // Now() is accepted in SQL and stores a text date.
  ASSERT_TRUE(Run(u"insert into Song (SongID, Name, LastDB) values ('000001', 'Love Song', Now())"));
  EXPECT_EQ(Column(u"select SongID from Song where Name='LOVE SONG'"), std::vector<std::u16string>{u"000001"});
  const std::vector<std::u16string> date = Column(u"select LastDB from Song");
  ASSERT_EQ(date.size(), 1u);
  EXPECT_EQ(date[0].size(), 19u);  // YYYY-MM-DD HH:MM:SS
  EXPECT_EQ(date[0][4], u'-');
  // New rows take 0 for their counts, so "DTDB=DTDB-1" and the like work on them.
  EXPECT_EQ(Column(u"select DBCount + DTDB + Hit from Song"), std::vector<std::u16string>{u"0"});
}

TEST_F(VenueDatabaseTest, AutonumbersAreNeverReused) {
  // Deleting the highest id and inserting again gives 3, not 2, and Menu likewise gives 2 after
  // all rows are deleted.
  ASSERT_TRUE(Run(u"insert into Singer (Name) values ('A')"));
  ASSERT_TRUE(Run(u"insert into Singer (Name) values ('B')"));
  ASSERT_TRUE(Run(u"delete from Singer where Name='B'"));
  ASSERT_TRUE(Run(u"insert into Singer (Name) values ('C')"));
  EXPECT_EQ(Column(u"select SingerID from Singer where Name='C'"), std::vector<std::u16string>{u"3"});
  ASSERT_TRUE(Run(u"insert into Menu (Name) values ('a')"));
  ASSERT_TRUE(Run(u"delete from Menu"));
  ASSERT_TRUE(Run(u"insert into Menu (Name) values ('b')"));
  EXPECT_EQ(Column(u"select MenuID from Menu"), std::vector<std::u16string>{u"2"});
}

TEST_F(VenueDatabaseTest, OpensOnlyWithItsPasswordAndIsNeverReplaced) {
  CAdoConnection wrong;
  EXPECT_EQ(wrong.OpenAccess(file_.u16string(), "other"), 0);
  // Creating over an existing file fails, and the open file still loads defaults, so the failed
  // create left it untouched.
  EXPECT_FALSE(CreateVenueDatabase(file_, kPassword, PlayerSettings()));
  EXPECT_EQ(LoadPlayerSettings(db_), PlayerSettings());
}

TEST_F(VenueDatabaseTest, EmptySetupTableLoadsTheDefaults) {
  ASSERT_TRUE(Run(u"delete from Setup"));
  const PlayerSettings loaded = LoadPlayerSettings(db_);
  EXPECT_EQ(loaded, PlayerSettings());
  // With Setup empty, loading gives defaults, including no song folders.
  EXPECT_TRUE(loaded.Folders.empty());
}

TEST_F(VenueDatabaseTest, SaveReplacesTheRowsAndLoadReadsThemBack) {
  PlayerSettings settings;
  // Windows and local paths are stored and returned as given.
  settings.Folders = {u"D:\\歌曲\\", u"/srv/songs", u"E:\\KTV"};
  settings.Window = {0, 10, 20, 0, 800, 600};
  settings.Keys.ApplyPreset(1);
  settings.Keys.KeyMapKind = 1;
  settings.Keys.Keys[KeySpare] = 77;  // no edit holds it: stored as 0
  // All 511 units of subtitle text must come back whole.
  settings.Other.SubtitleText = std::u16string(511, u'字');
  settings.Other.ThirdGenCardCompat = 0;
  settings.Other.SkinFile = u"";  // none chosen
  ASSERT_TRUE(SavePlayerSettings(db_, settings));
  // Saving twice replaces rows instead of appending: one row each for key, other and win plus one
  // path row per folder, six in all.
  ASSERT_TRUE(SavePlayerSettings(db_, settings));

  const PlayerSettings loaded = LoadPlayerSettings(db_);
  EXPECT_EQ(loaded.Folders, settings.Folders);
  EXPECT_EQ(loaded.Window, settings.Window);
  EXPECT_EQ(loaded.Keys.Keys[KeySpare], 0);
  EXPECT_EQ(loaded.Keys.KeyMapKind, 1);
  EXPECT_EQ(loaded.Other.SubtitleText, settings.Other.SubtitleText);
  EXPECT_EQ(loaded.Other.ThirdGenCardCompat, 0);
  // An empty SkinFile loads back as JD_gb.zrn.
  EXPECT_EQ(loaded.Other.SkinFile, u"JD_gb.zrn");
  EXPECT_EQ(Column(u"select Key from Setup order by Key"),
            (std::vector<std::u16string>{u"key", u"other", u"path", u"path", u"path", u"win"}));

  settings.Folders.clear();
  // An empty folder list removes every path row.
  ASSERT_TRUE(SavePlayerSettings(db_, settings));
  EXPECT_EQ(Column(u"select count(*) from Setup where Key='path'"), std::vector<std::u16string>{u"0"});
}

TEST_F(VenueDatabaseTest, AFailedSaveKeepsTheFormerRows) {
  PlayerSettings former;
  former.Folders = {u"/a", u"/b"};
  former.Other.ExitCode = u"111";
  ASSERT_TRUE(SavePlayerSettings(db_, former));
  // The database refuses the last row of the next save.
  ASSERT_TRUE(Run(u"create trigger refuse before insert on Setup when new.Key='other' "
                  u"begin select raise(abort, 'refused'); end"));
  PlayerSettings next;
  next.Folders = {u"/c"};
  next.Other.ExitCode = u"222";
  // Both save paths report failure. The earlier two path rows, key, other and win, five in all,
  // remain, so a save is all or nothing.
  EXPECT_FALSE(SavePlayerSettings(db_, next));
  EXPECT_FALSE(SaveOtherSettings(db_, next.Other));
  ASSERT_TRUE(Run(u"drop trigger refuse"));
  const PlayerSettings loaded = LoadPlayerSettings(db_);
  EXPECT_EQ(loaded.Folders, former.Folders);
  EXPECT_EQ(loaded.Other.ExitCode, u"111");
  EXPECT_EQ(Column(u"select count(*) from Setup"), std::vector<std::u16string>{u"5"});
}

TEST_F(VenueDatabaseTest, StoredValuesOfOtherWritersAreRead) {
  ASSERT_TRUE(Run(u"delete from Setup"));
  // A folder stored with its terminator, and an "other" value that ends after ExitCode.
  ASSERT_TRUE(Run(u"insert into Setup (Key, Value) values ('path', x'2F0061000000')"));
  OtherSettings other;
  other.ExitCode = u"4321";
  other.DefaultTrack = 0;
  std::u16string hex;
  const auto bytes = other.ToBytes();
  // Writes the first 76 bytes as uppercase hex, high nibble first, for an x'' blob literal.
  for (std::size_t i = 0; i < 76; ++i) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  ASSERT_TRUE(Run(u"insert into Setup (Key, Value) values ('other', x'" + hex + u"')"));
  // Fields the short blob does not reach take default values, as ShutdownCode shows, and
  // ThirdGenCardCompat reads as 1.
  const PlayerSettings loaded = LoadPlayerSettings(db_);
  EXPECT_EQ(loaded.Folders, std::vector<std::u16string>{u"/a"});
  EXPECT_EQ(loaded.Other.ExitCode, u"4321");
  EXPECT_EQ(loaded.Other.DefaultTrack, 0);
  EXPECT_EQ(loaded.Other.ShutdownCode, OtherSettings().ShutdownCode);
  EXPECT_EQ(loaded.Other.ThirdGenCardCompat, 1);
}

TEST_F(VenueDatabaseTest, RestoreDefaultsKeepsTheFolders) {
  PlayerSettings changed;
  changed.Folders = {u"/x"};
  changed.Keys.ApplyPreset(1);
  changed.Other.TopMost = 1;
  PlayerSettings expected;
  expected.Folders = {u"/x"};
  // Keys and other settings return to defaults, but the folder list is carried over.
  EXPECT_EQ(RestoreDefaults(changed), expected);
}

TEST_F(VenueDatabaseTest, PicturesReplaceTheirRow) {
  const fs::path picture = folder_ / "back.jpg";
  std::ofstream(picture, std::ios::binary) << std::string("\xFF\xD8\x00jpeg", 7);
  ASSERT_TRUE(StorePicture(db_, u"back", picture));
  // Storing twice leaves one row holding the file's seven bytes, including the embedded zero.
  ASSERT_TRUE(StorePicture(db_, u"back", picture));
  EXPECT_EQ(LoadSetupValue(db_, u"back"), (std::vector<std::uint8_t>{0xFF, 0xD8, 0, 'j', 'p', 'e', 'g'}));
  EXPECT_EQ(Column(u"select count(*) from Setup where Key='back'"), std::vector<std::u16string>{u"1"});
  // A missing file or a folder fails and leaves the stored picture in place.
  EXPECT_FALSE(StorePicture(db_, u"back", folder_ / "missing.jpg"));
  EXPECT_FALSE(StorePicture(db_, u"back", folder_));
  EXPECT_EQ(LoadSetupValue(db_, u"back").size(), 7u);
}

TEST_F(VenueDatabaseTest, ARecordingFolderIsStoredWholeOrNotAtAll) {
  PlayerSettings former;
  former.Other.RecordingFolder = u"/srv/ktv/Record";
  ASSERT_TRUE(SavePlayerSettings(db_, former));
  // The record holds 127 units and a terminator.
  const std::u16string longest = u"/" + std::u16string(125, u'录') + u"/";
  PlayerSettings next = former;
  next.Other.RecordingFolder = longest + u"x";
  EXPECT_FALSE(RecordingFolderFits(next.Other.RecordingFolder));
  EXPECT_FALSE(SavePlayerSettings(db_, next));
  EXPECT_FALSE(SaveOtherSettings(db_, next.Other));
  EXPECT_EQ(LoadPlayerSettings(db_).Other.RecordingFolder, former.Other.RecordingFolder);
  next.Other.RecordingFolder = longest;
  EXPECT_TRUE(RecordingFolderFits(longest));
  ASSERT_TRUE(SavePlayerSettings(db_, next));
  EXPECT_EQ(LoadPlayerSettings(db_).Other.RecordingFolder, longest);
}

TEST_F(VenueDatabaseTest, RecordingFolderCheck) {
  // Only an existing directory passes; a missing path, a regular file and an empty string all
  // fail.
  EXPECT_TRUE(RecordingFolderExists(folder_.u16string()));
  EXPECT_FALSE(RecordingFolderExists((folder_ / "none").u16string()));
  EXPECT_FALSE(RecordingFolderExists((folder_ / "Tarvo.dat").u16string()));
  EXPECT_FALSE(RecordingFolderExists(u""));
}

TEST_F(VenueDatabaseTest, NextSelfAddedNumberIsTheNumericMaximumPlusOne) {
  // With no songs, numbering starts at 900000.
  EXPECT_EQ(NextSelfAddedSongId(db_), 900000);
  AddSong(u"900000");
  EXPECT_EQ(NextSelfAddedSongId(db_), 900001);
  // Text order would pick "99999" or "9100000"; only six-digit numbers count.
  for (const char16_t* id : {u"99999", u"9100000", u"91234a", u"123456", u"900041", u"900009"}) AddSong(id);
  // Only six-digit numeric ids count toward the maximum, so 900041 wins over "9100000", "99999"
  // and "91234a".
  EXPECT_EQ(GreatestSelfAddedSongId(db_), 900041);
  EXPECT_EQ(NextSelfAddedSongId(db_), 900042);
  AddSong(u"999999");
  // Once 999999 is taken there is no next number, and nullopt comes back.
  EXPECT_EQ(NextSelfAddedSongId(db_), std::nullopt);
}

TEST_F(VenueDatabaseTest, SongFoldersComeFromThePathRows) {
  PlayerSettings settings;
  settings.Folders = {u"/srv/a", u"/srv/b/"};
  ASSERT_TRUE(SavePlayerSettings(db_, settings));
  // The program folder's Song/ comes first, then each saved folder, with a trailing slash added
  // where it was missing.
  EXPECT_EQ(VenueSongFolders(db_),
            (std::vector<std::string>{(folder_ / "Song/").string(), "/srv/a/", "/srv/b/"}));
}

TEST_F(VenueDatabaseTest, RecountCountsDuetsForBothSingers) {
  for (const auto& [id, singer] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"000001", u"ABC/DEF"}, {u"000002", u"abc"}, {u"000003", u"ABCD"}, {u"000004", u""},
           {u"000005", u"刘德华/王菲"}}) {
    AddSong(id, singer);
  }
  for (const char16_t* name : {u"ABC", u"def", u"XYZ", u"王菲"}) {
    // Each singer starts at 99, so a row left alone is easy to spot.
    ASSERT_TRUE(Run(u"insert into Singer (Name, SongCount) values (" + SqlQuote(name) + u", 99)"));
  }
  // The page shows a filtered list: the last singer is not recounted.
  const std::vector<SingerRow> shown = {{1, u"ABC"}, {2, u"def"}, {3, u"XYZ"}};
  const auto counts = RecountSingerSongs(db_, shown);
  ASSERT_TRUE(counts.has_value());
  // Singers are split on '/' and compared without case. ABC matches 000001 and 000002 but not
  // ABCD, def matches 000001 only, and XYZ matches nothing. Only the rows passed are updated, and
  // their counts come back in that order, while 王菲 keeps 99.
  EXPECT_EQ(*counts, (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(Column(u"select SongCount from Singer order by SingerID"),
            (std::vector<std::u16string>{u"2", u"1", u"0", u"99"}));
}

TEST_F(VenueDatabaseTest, SongRowsRoundTripByName) {
  SongRow row;
  row.SongID = u"900001";
  row.Name = u"月亮代表我的心";
  row.Singer = u"邓丽君";
  row.FileName = u"D:\\KTV\\邓丽君\\月亮代表我的心.mpg";
  row.Lang = kLangMandarin;
  row.Type = 79;
  row.WordNum = 7;
  row.PY = u"YLDBWDX";
  row.WavType = 1;
  row.WavValue = -20;
  row.WavSpeed = 60000;
  CAdoRecordset table;
  table.SetConnection(&db_);
  ASSERT_EQ(table.Open(u"Song", db::kCmdTable), 1);
  // WavValue −20 and WavSpeed 60000 test signed and large values in the round trip.
  ASSERT_TRUE(AddSongRow(table, row));
  EXPECT_FALSE(AddSongRow(table, row));  // the number is taken
  ASSERT_EQ(table.Open(u"select * from Song"), 1);
  // Every set field reads back equal, and SrcCode, never set, is stored as NULL.
  EXPECT_EQ(ReadSongRow(table), row);
  EXPECT_EQ(Column(u"select count(*) from Song where SrcCode is null"), std::vector<std::u16string>{u"1"});
}
