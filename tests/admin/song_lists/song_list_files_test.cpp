// The song-list files of the Song page: the self-added songs' ".zrs" table, the send list ".zrl"
// and the comma-separated text export.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "admin/song_lists/song_list_export.h"
#include "admin_venue.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/dbf/dbf_file.h"
#include "shared/records/song_list_file.h"
#include "shared/records/song_table.h"
#include "tests/platform/system/file_size_limit.h"
#include "tests/shared/fixtures/concurrent_writes.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;
using records::SongRow;
using testing::AdminVenue;

// Reads the whole file in binary mode, so tests can compare the exact bytes on disk, including the
// header, the flag bytes and the end byte.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the command through the shell and returns everything it prints to standard output; the test
// adds "2>&1" itself when it wants errors in the text too.
std::string RunCommand(const std::string& command) {
  // The unique_ptr's deleter is pclose, so the pipe is closed on every return path.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  std::array<char, 4096> buffer{};
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

// The names in `folder` that begin with `stem`.
std::vector<std::string> NamesLike(const fs::path& folder, const std::string& stem) {
  // Every entry of the folder is tested, so a leftover staged file such as one named with the
  // target's name plus a suffix is caught as well as the target itself.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(stem)) names.push_back(entry.path().filename().string());
  }
  return names;
}

// A minimal row: Type 1, WordNum 3 and PY "ABC" are fixed and every other field keeps its default,
// which is why the second song reads back from python3 as "1|0|0|3|ABC|0|0|0|0|0|".
SongRow Song(std::string id, std::string name, std::string singer = "邓丽君") {
  SongRow row;
  row.SongID = text::Utf8ToUtf16(id);
  row.Name = text::Utf8ToUtf16(name);
  row.Singer = text::Utf8ToUtf16(singer);
  row.Type = 1;
  row.WordNum = 3;
  row.PY = u"ABC";
  return row;
}

// Each test gets its own venue named "songlists"; SetUp stops the test before any step if the
// venue's database could not be made.
class SongListFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(venue_.Made()); }

  // Adds the row through the same recordset path the program uses; a failure names the SongID so
  // duplicates are easy to spot.
  void Add(const SongRow& row) {
    CAdoRecordset table;
    table.SetConnection(&venue_.Database());
    ASSERT_EQ(table.Open(u"Song", db::kCmdTable), 1);
    ASSERT_TRUE(records::AddSongRow(table, row)) << text::Utf16ToUtf8(row.SongID);
  }
  // `where` is pasted in as is, so it must start with "where"; rows come back ordered by SongID so
  // they compare with vectors built in that order, and a failed query gives an empty vector rather
  // than an error.
  std::vector<SongRow> Rows(const std::u16string& where = {}) {
    CAdoRecordset rs;
    rs.SetConnection(&venue_.Database());
    std::vector<SongRow> rows;
    if (rs.Open(u"select * from Song " + where + u" order by SongID") != 1) return rows;
    for (; !rs.IsEOF(); rs.MoveNext()) rows.push_back(records::ReadSongRow(rs));
    return rows;
  }
  // Every file a test writes lives under the venue's own folder.
  fs::path File(const std::string& name) const { return venue_.Base() / name; }

  AdminVenue venue_{"songlists"};
};

// The first song sets signed, nonzero and non-ASCII values in every numeric field and in FileName,
// so the round trip checks that none of them is lost or changes sign.
TEST_F(SongListFiles, ExportReadsBackThroughPython3DbfAndImportsIntoAnEmptyTable) {
  SongRow first = Song("900001", "月亮代表我的心");
  first.WavSpeed = -500;
  first.WavValue = -20;
  first.Lang = 1;
  first.Type = 83;
  first.HC = 1;
  first.DBCount = 12;
  first.WavCount = 2;
  first.WavType = 1;
  first.FileName = u"/songs/月亮.mpg";
  // A comma in the name and an empty singer check that neither is quoted, dropped or shifted by
  // the table format.
  SongRow second = Song("900002", "Love, me", "");
  Add(first);
  Add(second);
  // This song is added but is not exported, which is why the export reports two records, not
  // three.
  Add(Song("100001", "不是自添歌"));
  const fs::path file = File("self.zrs");
  const records::SongListExportResult exported = records::ExportSelfAddedSongs(venue_.Database(), file);
  ASSERT_EQ(exported.status, records::SongListStatus::kDone);
  EXPECT_EQ(exported.written, 2);

  const std::string bytes = Bytes(file);
  // 481 header bytes, then two records of 289 bytes each, then one end byte: 481 + 578 + 1 = 1060.
  ASSERT_EQ(bytes.size(), 481u + 2 * 289 + 1);
  EXPECT_EQ(bytes[481], ' ');  // the flag byte of the administration program's records
  // The second record's flag sits one record further on, at 481 + 289 = 770.
  EXPECT_EQ(bytes[481 + 289], ' ');

  // The cross-check with an independent dBase reader is skipped where python3 is absent; the
  // import below runs either way.
  if (fs::exists("/usr/bin/python3")) {
    const fs::path script = File("read.py");
    // python3-dbf wants a ".dbf" name.
    std::ofstream(script) << "import sys, shutil, dbf\n"
                             "shutil.copy(sys.argv[1], sys.argv[1] + '.dbf')\n"
                             "t = dbf.Table(sys.argv[1] + '.dbf', codepage='cp936')\n"
                             "t.open(dbf.READ_ONLY)\n"
                             "for r in t:\n"
                             "    print('|'.join(str(v).strip() for v in r))\n"
                             "t.close()\n";
    // Each record prints as its fields joined by '|' and trimmed, in the table's field order;
    // stderr is merged so a missing dbf module or a read error shows up in the mismatch.
    EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1"),
              "900001|月亮代表我的心|邓丽君|83|1|1|3|ABC|12|2|1|-20|-500|/songs/月亮.mpg\n"
              "900002|Love, me||1|0|0|3|ABC|0|0|0|0|0|\n");
  }

  // The table is emptied so the import must recreate both rows from the file alone.
  ASSERT_TRUE(venue_.Run(u"delete from Song"));
  const records::SongListImportResult imported = records::ImportSongList(venue_.Database(), file);
  ASSERT_EQ(imported.status, records::SongListStatus::kDone);
  EXPECT_EQ(imported.imported, 2);
  EXPECT_TRUE(imported.refused.empty());
  // Comparing whole rows proves that every field, including the negative WavSpeed and WavValue and
  // the Chinese path, survives export and import.
  EXPECT_EQ(Rows(), (std::vector<SongRow>{first, second}));
}

TEST_F(SongListFiles, ExportCutsALongTitleAtAWholeCharacter) {
  // 26 Chinese characters are 52 GBK bytes: 25 of them fill the 50-byte field.
  std::string long_title;
  // In UTF-8 each "歌" is 3 bytes, so 25 of them are 75 bytes; that is why the expected text is cut
  // with substr(0, 25 * 3).
  for (int i = 0; i < 26; ++i) long_title += "歌";
  std::string odd_title = "A";  // 1 + 25 * 2 = 51 bytes: the last character does not fit
  for (int i = 0; i < 25; ++i) odd_title += "歌";
  Add(Song("900001", long_title));
  Add(Song("900002", odd_title));
  const fs::path file = File("long.zrs");
  ASSERT_EQ(records::ExportSelfAddedSongs(venue_.Database(), file).written, 2);
  // The file is read back with the dBase reader directly to see the stored bytes, not the
  // importer's view of them.
  CDbfFile table;
  ASSERT_EQ(table.Open(file, CDbfFile::kReadOnly), 1);
  // GoTo counts records from 1.
  ASSERT_EQ(table.GoTo(1), 1);
  EXPECT_EQ(text::GbkToUtf8(*table.GetRawField("NAME")), long_title.substr(0, 25 * 3));
  ASSERT_EQ(table.GoTo(2), 1);
  // "A" plus 24 characters is 1 + 48 = 49 GBK bytes; the 50th byte stays unused rather than
  // holding half a character, which matches 1 + 24 * 3 = 73 UTF-8 bytes.
  EXPECT_EQ(text::GbkToUtf8(*table.GetRawField("NAME")), odd_title.substr(0, 1 + 24 * 3));
}

// Only a song that is not exported exists, so the result is a valid table with all 14 fields and
// no records, not a missing file.
TEST_F(SongListFiles, ExportWithoutSelfAddedSongsWritesAnEmptyTable) {
  Add(Song("100001", "A"));
  const fs::path file = File("none.zrs");
  const records::SongListExportResult exported = records::ExportSelfAddedSongs(venue_.Database(), file);
  EXPECT_EQ(exported.status, records::SongListStatus::kDone);
  EXPECT_EQ(exported.written, 0);
  CDbfFile table;
  ASSERT_EQ(table.Open(file, CDbfFile::kReadOnly), 1);
  EXPECT_EQ(table.GetRecordCount(), 0);
  EXPECT_EQ(table.Fields().size(), 14u);

  // The export does not create missing parent folders; a path under them reports kCannotCreate.
  EXPECT_EQ(records::ExportSelfAddedSongs(venue_.Database(), venue_.Base() / "no" / "such" / "x.zrs").status,
            records::SongListStatus::kCannotCreate);
}

// A file with one record per flag byte: blank (ours), "x" (the scanner's), "*" (deleted).
TEST_F(SongListFiles, ImportTakesEveryRecordWhateverItsFlagAndNamesRefusedOnes) {
  // 900003 already exists, so the file's record with that number is the one the import must
  // refuse.
  Add(Song("900003", "已有"));
  const fs::path file = File("flags.zrs");
  {
    CDbfFile table;
    // The file is built with the export's own field list, so only the flag bytes differ from a
    // file the program would write.
    ASSERT_EQ(table.Create(file, records::kSongListFields), 1);
    for (const char* id : {"900001", "900002", "900009", "900003"}) {
      table.BlankRecord();
      table.PutField(id, "SONGID");
      // "$Y" is stored literally; the import must not expand it.
      table.PutField(text::Utf8ToGbk("歌名$Y"), "NAME");
      table.PutFieldInt(-500, "WAVSPEED");
      ASSERT_EQ(table.AppendRecord(), 1);
    }
  }
  std::string bytes = Bytes(file);
  // The flag bytes are patched in the raw bytes: the second record becomes 'x' and the third '*',
  // and the rewrite keeps the file otherwise unchanged.
  bytes[481 + 289] = 'x';
  bytes[481 + 2 * 289] = '*';
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(file.c_str(), 0444);

  // The file is read-only by now, so this import also shows that reading a song list needs no
  // write access to it.
  const records::SongListImportResult imported = records::ImportSongList(venue_.Database(), file);
  ASSERT_EQ(imported.status, records::SongListStatus::kDone);
  // Three of four are imported, the '*' record included; only the duplicate is refused, and it is
  // named by its SongID.
  EXPECT_EQ(imported.imported, 3);
  EXPECT_EQ(imported.refused, std::vector<std::u16string>{u"900003"});
  EXPECT_EQ(venue_.Column(u"select SongID from Song order by SongID", u"SongID"),
            (std::vector<std::string>{"900001", "900002", "900003", "900009"}));
  // Field texts are taken as stored, without the date placeholders' expansion.
  EXPECT_EQ(venue_.Column(u"select Name from Song where SongID='900002'", u"Name"), std::vector<std::string>{"歌名$Y"});
  // A negative number written with PutFieldInt reads back with its sign.
  EXPECT_EQ(venue_.Column(u"select WavSpeed from Song where SongID='900002'", u"WavSpeed"),
            std::vector<std::string>{"-500"});

  // A file that does not exist gives kCannotOpen, not an empty import.
  EXPECT_EQ(records::ImportSongList(venue_.Database(), File("missing.zrs")).status,
            records::SongListStatus::kCannotOpen);
}

// A cut path would name another file at the receiving venue: such songs stay out of the file.
TEST_F(SongListFiles, ExportLeavesOutSongsWhosePathDoesNotFitAndNamesThem) {
  SongRow fits = Song("900001", "刚好");
  // "/songs/" is 7 bytes, so 7 + 121 = 128 bytes, exactly the field's room.
  fits.FileName = u"/songs/" + std::u16string(121, u'a');  // 128 bytes
  SongRow too_long = Song("900002", "太长");
  // 7 + 122 = 129 bytes, one over, so this song is left out rather than cut.
  too_long.FileName = u"/songs/" + std::u16string(122, u'a');  // 129 bytes
  SongRow chinese = Song("900003", "中文路径");
  chinese.FileName = u"/歌/a" + std::u16string(62, u'歌');  // 1 + 2 + 1 + 1 + 62 * 2 = 129 GBK bytes
  SongRow plain = Song("900004", "普通");
  plain.FileName = u"/songs/普通.mpg";
  for (const SongRow& row : {fits, too_long, chinese, plain}) Add(row);
  const fs::path file = File("paths.zrs");
  const records::SongListExportResult exported = records::ExportSelfAddedSongs(venue_.Database(), file);
  ASSERT_EQ(exported.status, records::SongListStatus::kDone);
  // Only the two songs whose paths fit are written; the other two are reported in path_too_long,
  // in SongID order, with their number and name.
  EXPECT_EQ(exported.written, 2);
  EXPECT_EQ(exported.path_too_long,
            (std::vector<records::SongListSong>{{u"900002", u"太长"}, {u"900003", u"中文路径"}}));
  ASSERT_TRUE(venue_.Run(u"delete from Song"));
  ASSERT_EQ(records::ImportSongList(venue_.Database(), file).imported, 2);
  // The two songs that were written come back whole, their paths included.
  EXPECT_EQ(Rows(), (std::vector<SongRow>{fits, plain}));
}

// A path that would arrive changed ('?' for a character GBK lacks, blanks trimmed off) would name
// a file that does not exist: such songs stay out of the file too, each with its reason.
TEST_F(SongListFiles, ExportLeavesOutSongsWhosePathTheFileCannotCarry) {
  SongRow emoji = Song("900001", "表情");
  // This character lies outside the Basic Multilingual Plane and has no GBK form, so it would
  // arrive as '?'.
  emoji.FileName = u"/songs/\U0001F3A4.mpg";
  SongRow hangul = Song("900002", "韩文");
  // A Hangul syllable is also missing from GBK and is refused for the same reason.
  hangul.FileName = u"/songs/\uAC00.mpg";
  SongRow blank = Song("900003", "空格");
  // The leading blank is reported as kBlankAtEnd, as the expected list below shows.
  blank.FileName = u" /songs/a.mpg";
  SongRow latin = Song("900004", "法文");
  latin.FileName = u"/songs/caf\u00E9.mpg";  // é is in GBK
  for (const SongRow& row : {emoji, hangul, blank, latin}) Add(row);
  const fs::path file = File("carried.zrs");
  const records::SongListExportResult exported = records::ExportSelfAddedSongs(venue_.Database(), file);
  ASSERT_EQ(exported.status, records::SongListStatus::kDone);
  EXPECT_EQ(exported.written, 1);
  // Paths that cannot be carried are reported apart from paths that are too long, each song with
  // its reason.
  EXPECT_TRUE(exported.path_too_long.empty());
  using Fit = records::SongListPathFit;
  EXPECT_EQ(exported.path_not_carried,
            (std::vector<std::pair<records::SongListSong, Fit>>{{{u"900001", u"表情"}, Fit::kNotGbk},
                                                                 {{u"900002", u"韩文"}, Fit::kNotGbk},
                                                                 {{u"900003", u"空格"}, Fit::kBlankAtEnd}}));
  ASSERT_TRUE(venue_.Run(u"delete from Song"));
  ASSERT_EQ(records::ImportSongList(venue_.Database(), file).imported, 1);
  // Only the accented Latin path, which GBK can hold, is written and read back.
  EXPECT_EQ(Rows(), (std::vector<SongRow>{latin}));
}

// A full disk part way: no partial file under the name (an older one stays), nothing staged
// beside it, and the system's cause in the result.
TEST_F(SongListFiles, ExportOnAFullDiskLeavesNothingBehindAndNamesTheCause) {
  // Ten songs numbered 900000 to 900009.
  for (int i = 0; i < 10; ++i) Add(Song("90000" + std::to_string(i), "歌"));
  struct Case {
    const char* name;
    rlim_t limit;
    records::SongListStatus status;
    bool existing;
  };
  // A 200-byte cap is smaller than the 481-byte header, so the export fails while creating the
  // file; 481 + 3 * 289 + 100 = 1448 lets the header and three records through and fails on the
  // fourth record, giving kCannotWrite.
  const Case cases[] = {
      {"full before the first record", 200, records::SongListStatus::kCannotCreate, false},
      {"full after three records", 481 + 3 * 289 + 100, records::SongListStatus::kCannotWrite, false},
      {"an older file stays as it was", 481 + 3 * 289 + 100, records::SongListStatus::kCannotWrite, true},
  };
  for (const Case& c : cases) {
    const fs::path file = File("full.zrs");
    // Each case starts with no target file, except where the case places an old one just below.
    fs::remove(file);
    if (c.existing) std::ofstream(file) << "old";
    records::SongListExportResult exported;
    {
      // The size cap is scoped to the export alone, so the checks and the next case can write
      // freely again.
      zr::testing::FileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.Active());
      exported = records::ExportSelfAddedSongs(venue_.Database(), file);
    }
    EXPECT_EQ(exported.status, c.status) << c.name;
    // The operating system's "file too large" error is passed through in the result for every
    // case, not replaced by a generic failure.
    EXPECT_EQ(exported.error, std::errc::file_too_large) << c.name;
    // Any name starting with "full.zrs" is counted, so a staged temporary file left beside the
    // target fails the check too.
    EXPECT_EQ(NamesLike(venue_.Base(), "full.zrs"), c.existing ? std::vector<std::string>{"full.zrs"}
                                                               : std::vector<std::string>{})
        << c.name;
    // The older file keeps its exact contents: the failed export never replaced it.
    if (c.existing) EXPECT_EQ(Bytes(file), "old");
  }
}

// The database cannot take the rows (its journal cannot grow): that is no record's fault, so the
// import stops, no record is called refused, and the cause is given, whether the writes fail while
// the rows are added (a small page cache) or only at a commit. The batch in hand is undone; what
// earlier batches stored (a slow machine commits some before the disk is full) is kept and counted.
TEST_F(SongListFiles, ImportOnAFullDiskKeepsWhatItCountsAndNamesTheCause) {
  const fs::path file = File("many.zrs");
  {
    CDbfFile table;
    ASSERT_EQ(table.Create(file, records::kSongListFields), 1);
    for (int i = 0; i < 2000; ++i) {
      table.BlankRecord();
      table.PutField(std::to_string(900000 + i), "SONGID");
      // Long names make the database grow fast, so a 64 KiB cap is reached well before 2000 rows.
      table.PutField(text::Utf8ToGbk("一首很长很长的歌的名字") + std::to_string(i), "NAME");
      ASSERT_EQ(table.AppendRecord(), 1);
    }
  }
  // Deleting the rows and then truncating the write-ahead log gives each pass the same starting
  // size under the cap.
  const auto empty_table = [&] {
    ASSERT_TRUE(venue_.Run(u"delete from Song"));
    ASSERT_TRUE(venue_.Run(u"pragma wal_checkpoint(TRUNCATE)"));
  };
  // A negative cache_size is in KiB, so -2000 keeps writes in memory until commit; 5 pages forces
  // writes to fail while rows are still being added, the other case the comment above names.
  for (const int cache_pages : {-2000, 5}) {
    empty_table();
    ASSERT_TRUE(venue_.Run(u"pragma cache_size=" + text::Utf8ToUtf16(std::to_string(cache_pages))));
    records::SongListImportResult imported;
    {
      zr::testing::FileSizeLimit limit(64 * 1024);
      ASSERT_TRUE(limit.Active());
      imported = records::ImportSongList(venue_.Database(), file);
    }
    // The database failure ends the import as kCannotRead with the operating system's cause,
    // rather than as refusals of single records.
    EXPECT_EQ(imported.status, records::SongListStatus::kCannotRead) << cache_pages;
    EXPECT_EQ(imported.error, std::errc::file_too_large) << cache_pages;
    EXPECT_LT(imported.imported, 2000) << cache_pages;
    EXPECT_TRUE(imported.refused.empty()) << imported.refused.size();
    // The rows in the table match the count reported: committed batches are kept and counted, and
    // the failing batch leaves no rows.
    EXPECT_EQ(venue_.Number(u"select count(*) as n from Song", u"n"), imported.imported) << cache_pages;
  }
  // With room again the same file imports whole.
  empty_table();
  // Once the cap is lifted, the same file imports all 2000 rows, so the failed attempts left
  // nothing that blocks a retry.
  EXPECT_EQ(records::ImportSongList(venue_.Database(), file).imported, 2000);
}

// A player counts a song while a song list of every self-added number (100,000 records) is
// imported: every count gets in, and none waits longer than a second for the database (the
// player's wait is set to one second, so a longer one fails).
TEST_F(SongListFiles, APlayersWritesGetInWhileASongListIsImported) {
  constexpr int kRecords = 100000;
  constexpr int kPlayerWaitMs = 1000;
  // This is the song whose DBCount the player keeps raising during the import.
  Add(Song("000001", "点"));
  const fs::path file = File("long.zrs");
  {
    CDbfFile table;
    ASSERT_EQ(table.Create(file, records::kSongListFields), 1);
    for (int i = 0; i < kRecords; ++i) {
      table.BlankRecord();
      table.PutField(std::to_string(900000 + i), "SONGID");
      table.PutField(text::Utf8ToGbk("歌曲" + std::to_string(i)), "NAME");
      table.PutField(text::Utf8ToGbk("歌手" + std::to_string(i % 700)), "SINGER");
      table.PutField("D:\\Songs\\" + std::to_string(900000 + i) + ".mpg", "FILENAME");
      ASSERT_EQ(table.AppendRecord(), 1);
    }
  }
  // The player writes on its own connection to the venue's folder and fails any write that waits
  // longer than kPlayerWaitMs for the database.
  fixtures::CConcurrentWriter player(venue_.Folder(), u"update Song set DBCount=DBCount+1 where SongID='000001'",
                                     kPlayerWaitMs);
  ASSERT_TRUE(player.Opened());
  const records::SongListImportResult imported = records::ImportSongList(venue_.Database(), file);
  // The player is stopped before its counters are read, so Ran and Failed no longer change.
  player.Stop();
  EXPECT_EQ(imported.status, records::SongListStatus::kDone);
  EXPECT_EQ(imported.imported, kRecords);
  EXPECT_EQ(player.Failed(), 0);
  EXPECT_GT(player.Ran(), 0);
  EXPECT_LE(player.LongestMs(), kPlayerWaitMs);
  std::printf("song list of %d records: the player's longest write %d ms\n", kRecords, player.LongestMs());
  // Each successful player write added exactly one, so DBCount equals the number of runs: no
  // update was lost while the import held the database.
  EXPECT_EQ(venue_.Number(u"select DBCount from Song where SongID='000001'", u"DBCount"), player.Ran());
  EXPECT_EQ(venue_.Number(u"select count(*) as n from Song", u"n"), kRecords + 1);
}

// Five songs, 100001 to 100005, all by the same singer; the second name holds a comma so the text
// export's handling of it shows.
class SongListExport : public SongListFiles {
 protected:
  void SetUp() override {
    SongListFiles::SetUp();
    const char* names[] = {"一", "二,2", "三", "四", "五"};
    for (int i = 0; i < 5; ++i) Add(Song("10000" + std::to_string(i + 1), names[i], "歌手"));
  }
};

TEST_F(SongListExport, TwoColumnTextIsByteForByteInGbkAndUtf16) {
  // The comma inside "二,2" is dropped from the text, two songs share a line, and the last line has
  // no line end.
  const std::string expected_utf8 = "100001,一,100002,二2\r\n100003,三,100004,四\r\n100005,五";
  for (const bool unicode : {false, true}) {
    const fs::path file = File(unicode ? "u.csv" : "a.csv");
    // Columns 0 and 1, two songs per line, and GBK or UTF-16 chosen by `unicode`.
    const ExportTextOptions options{{0, 1}, true, unicode};
    const ExportListResult result = ExportTextFile(venue_.Database(), file, ExportListQuery(0, -1, -1), options);
    ASSERT_EQ(result.status, ExportListStatus::kDone);
    EXPECT_EQ(result.rows, 5);
    // The UTF-16 file is little-endian with no byte-order mark, since the expected bytes have
    // none.
    const std::string expected = unicode ? text::Utf16ToLeBytes(text::Utf8ToUtf16(expected_utf8))
                                         : text::Utf8ToGbk(expected_utf8);
    EXPECT_EQ(Bytes(file), expected) << unicode;
    // The reported byte count is the file's size, checked against the expected text's length.
    EXPECT_EQ(result.bytes, static_cast<long long>(expected.size()));
  }
}

TEST_F(SongListExport, OneColumnTextHasEveryChosenFieldAndEndsEachLine) {
  const fs::path file = File("one.txt");
  // Columns are written in the listed order, so 1 before 0 puts the name ahead of the number; the
  // false values give one song per line in GBK.
  const ExportTextOptions options{{1, 0, 3, 4, 5, 7}, false, false};
  ASSERT_EQ(ExportTextFile(venue_.Database(), file, ExportListQuery(1, -1, -1), options).rows, 5);
  const std::string text = text::GbkToUtf8(Bytes(file));
  // By name in pinyin order: 二 (er) first, 一 (yi) last.
  EXPECT_TRUE(text.starts_with("二2,100002,国语,流行,3,0\r\n")) << text;
  EXPECT_TRUE(text.ends_with("\r\n一,100001,国语,流行,3,0\r\n")) << text;
  // In this layout every line ends with "\r\n", the last one too.
  EXPECT_TRUE(text.ends_with("\r\n"));
}

TEST_F(SongListExport, SendListHoldsTheNumbersWithStatusOne) {
  // An upper-case ".ZRL" name still gets the send-list format.
  const fs::path file = File("send.ZRL");
  const ExportListResult result = ExportSendList(venue_.Database(), file, ExportListQuery(0, -1, -1));
  ASSERT_EQ(result.status, ExportListStatus::kDone);
  EXPECT_EQ(result.rows, 5);
  const std::string bytes = Bytes(file);
  // A 32-byte dBase header, two 32-byte field descriptors and one terminator byte make 97 bytes;
  // each record is a flag byte plus 10 bytes of SONGID and 6 of STATUS, 17 bytes in all.
  const std::size_t header = 32 + 2 * 32 + 1, record = 1 + 10 + 6;
  // 97 + 5 * 17 + 1 = 183 bytes, the last being the end byte.
  ASSERT_EQ(bytes.size(), header + 5 * record + 1);
  EXPECT_EQ(bytes.substr(32, 17), std::string("SONGID\0\0\0\0\0C\0\0\0\0\x0a", 17));
  EXPECT_EQ(bytes.substr(64, 18), std::string("STATUS\0\0\0\0\0N\0\0\0\0\x06\0", 18));
  // The first record: a blank flag, the number left-aligned in its 10 bytes and the status 1
  // right-aligned in its 6.
  EXPECT_EQ(bytes.substr(header, record), " 100001         1");
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(SongListExport, FailedQueryLeavesNoFileAndEmptyTableIsASuccess) {
  const fs::path file = File("failed.csv");
  const ExportTextOptions options{{0, 1}, false, false};
  EXPECT_EQ(ExportTextFile(venue_.Database(), file, u"select * from NoSuchTable", options).status,
            ExportListStatus::kQueryFailed);
  // A failed query leaves no file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(ExportSendList(venue_.Database(), File("failed.zrl"), u"select * from NoSuchTable").status,
            ExportListStatus::kQueryFailed);
  EXPECT_FALSE(fs::exists(File("failed.zrl")));

  // With every song deleted, the text export still succeeds and writes an empty file, which exists
  // and has no bytes.
  ASSERT_TRUE(venue_.Run(u"delete from Song"));
  const ExportListResult empty = ExportTextFile(venue_.Database(), file, ExportListQuery(0, -1, -1), options);
  EXPECT_EQ(empty.status, ExportListStatus::kDone);
  EXPECT_EQ(empty.rows, 0);
  EXPECT_EQ(Bytes(file), "");
}

TEST(SongListExportNames, SendListExtensionAndQueries) {
  const std::pair<std::u16string, bool> names[] = {
      {u"a.zrl", true}, {u"A.ZRL", true}, {u".zRl", true}, {u"a.zrl.txt", false}, {u"zrl", false}, {u"a.csv", false}};
  // The extension check ignores case but needs the dot and the name's end: "zrl" alone and
  // "a.zrl.txt" are not send lists.
  for (const auto& [name, send] : names) EXPECT_EQ(IsSendListName(name), send) << text::Utf16ToUtf8(name);
  // With every sort index at -1 the order falls back to SongID; the two spaces before "order" are
  // part of the expected text.
  EXPECT_EQ(ExportListQuery(-1, -1, -1), u"select * from Song  order by SongID");
  // Each index adds one sort key in argument order: 7 gives DBCount descending, 1 Name in pinyin
  // order, 6 PY.
  EXPECT_EQ(ExportListQuery(7, 1, 6), u"select * from Song  order by DBCount DESC,Name collate PINYIN,PY");
  // A -1 in the middle adds nothing, so 2 and 3 give Singer in pinyin order, then Lang.
  EXPECT_EQ(ExportListQuery(2, -1, 3), u"select * from Song  order by Singer collate PINYIN,Lang");
}

}  // namespace
}  // namespace zr::admin
