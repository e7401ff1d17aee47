// The venue's library jobs (master table library and ranking imports, singer import, song-list
// import, folder scan) stored whole or not at all: killed at any point they leave the tables as
// they were and a second run gives what one uninterrupted run gives; a storage that fails
// part-way changes nothing and is named. And at a venue's size, a player's writes during a job
// all get in, none waiting longer than a second.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "admin/content/all_song_import.h"
#include "admin/content/all_song_rows.h"
#include "admin/pages/song_folder_scan.h"
#include "admin_venue.h"
#include "platform/system/text_codec.h"
#include "shared/dbf/dbf_file.h"
#include "shared/records/singer_table.h"
#include "shared/records/song_list_file.h"
#include "shared/records/song_table.h"
#include "tests/platform/system/file_size_limit.h"
#include "tests/shared/fixtures/concurrent_writes.h"
#include "tests/shared/fixtures/dbf_records.h"
#include "tests/shared/fixtures/interrupted_job.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;
using fixtures::DbfRecord;
using fixtures::KillPoint;
using testing::AdminVenue;
using Dumps = std::vector<std::vector<std::string>>;

const std::vector<DbfFieldDescriptor> kLibraryFields = {
    {"CODE", 'C', 10, 0},    {"LANGUAGE", 'C', 8, 0}, {"NAME", 'C', 40, 0}, {"NUM", 'N', 3, 0},
    {"SINGER1", 'C', 20, 0}, {"SINGER2", 'C', 20, 0}, {"TYPE", 'C', 10, 0}, {"HC", 'C', 6, 0}};
const std::vector<DbfFieldDescriptor> kRankingFields = {{"CODE", 'C', 10, 0}, {"KCX", 'N', 8, 0}};
const std::vector<DbfFieldDescriptor> kSingerFields = {{"NAME", 'C', 30, 0}, {"SEX", 'C', 10, 0}, {"PINYIN", 'C', 20, 0}};

std::u16string U(const std::string& utf8) { return text::Utf8ToUtf16(utf8); }

// One job: what it needs in the venue, how it runs on a connection (its files in the venue's
// base folder, calling `tick` per record read, giving the storage cause it reported, if any), the tables it writes and compares,
// and where it is killed.
struct Job {
  const char* name;
  std::function<void(AdminVenue&)> prepare;
  std::function<std::error_code(CAdoConnection&, const fs::path& base, const std::function<void()>& tick)> run;
  std::vector<std::u16string> written;   // watched for the kill points
  std::vector<std::u16string> compared;  // dumped and compared
  std::vector<KillPoint> points;
};

fs::path InBase(AdminVenue& venue, const char* name) { return venue.Base() / name; }

std::vector<Job> Jobs() {
  std::vector<Job> jobs;
  // Twelve library records (one deleted, one repeating an earlier code in other case), two of
  // them replacing rows already there: ten rows added, two old ones deleted, one kept.
  jobs.push_back(
      {"library import",
       [](AdminVenue& venue) {
         ASSERT_TRUE(venue.Run(u"insert into AllSong (SongID,SrcCode,Name) values ('100000','C1','旧一'),"
                               u"('100001','C2','旧二'),('200000','X','留下')"));
         std::vector<DbfRecord> records;
         for (int i = 1; i <= 10; ++i) {
           records.push_back({{{"CODE", "C" + std::to_string(i)}, {"LANGUAGE", i % 2 ? "国语" : "粤语"},
                               {"NAME", "歌" + std::to_string(i)}, {"SINGER1", "甲"}}});
         }
         records.push_back({{{"CODE", "c3"}, {"LANGUAGE", "英语"}, {"NAME", "再来"}}});
         records.push_back({{{"CODE", "C9"}, {"NAME", "删掉的"}}, true});
         fixtures::WriteDbf(InBase(venue, "library.dbf"), kLibraryFields, records);
       },
       [](CAdoConnection& connection, const fs::path& base, const std::function<void()>& tick) {
         CAllSongRows rows(connection);
         const fs::path file = base / "library.dbf";
         const AllSongImportResult result = ImportSongLibrary(rows, file, [&](int) { tick(); });
         EXPECT_TRUE(result.stored || result.error);
         return result.error;
       },
       // The rows are written into a copy of the table, which then takes its place.
       {u"AllSong", u"zr_rebuilt_AllSong"},
       {u"AllSong"},
       {{KillPoint::kRead, 1}, {KillPoint::kRead, 7}, {KillPoint::kRead, 12},
        {KillPoint::kWrite, 1}, {KillPoint::kWrite, 6}, {KillPoint::kWrite, 11}}});
  // Five ranking records, four of them with a row: four counts set, on three rows.
  jobs.push_back(
      {"ranking import",
       [](AdminVenue& venue) {
         ASSERT_TRUE(venue.Run(u"insert into AllSong (SongID,SrcCode,DBCount) values ('100000','K1',1),"
                               u"('100001','K2',2),('100002','K3',3)"));
         fixtures::WriteDbf(InBase(venue, "ranking.dbf"), kRankingFields,
                            {{{{"CODE", "K1"}, {"KCX", "10"}}},
                             {{{"CODE", "K2"}, {"KCX", "20"}}},
                             {{{"CODE", "NONE"}, {"KCX", "5"}}},
                             {{{"CODE", "K3"}, {"KCX", "30"}}},
                             {{{"CODE", "K1"}, {"KCX", "40"}}}});
       },
       [](CAdoConnection& connection, const fs::path& base, const std::function<void()>& tick) {
         CAllSongRows rows(connection);
         const fs::path file = base / "ranking.dbf";
         const AllSongImportResult result = ImportRanking(rows, file, [&](int) { tick(); });
         EXPECT_TRUE(result.stored || result.error);
         return result.error;
       },
       {u"AllSong", u"zr_rebuilt_AllSong"},
       {u"AllSong"},
       {{KillPoint::kRead, 1}, {KillPoint::kRead, 5}, {KillPoint::kWrite, 1}, {KillPoint::kWrite, 3}}});
  // Eight singer records: two names stored already, one with '/', one repeated, one deleted:
  // three singers added.
  jobs.push_back(
      {"singer import",
       [](AdminVenue& venue) {
         ASSERT_TRUE(venue.Run(u"delete from Singer"));
         ASSERT_TRUE(venue.Run(u"insert into Singer (Name,PY,Type) values ('周杰伦','ZJL',0),('Faye','F',1)"));
         fixtures::WriteDbf(InBase(venue, "singers.dbf"), kSingerFields,
                            {{{{"NAME", "周杰伦"}, {"SEX", "男"}}},
                             {{{"NAME", "张学友"}, {"SEX", "男"}}},
                             {{{"NAME", "A/B"}, {"SEX", "男"}}},
                             {{{"NAME", "FAYE"}, {"SEX", "女"}}},
                             {{{"NAME", "五月天"}, {"SEX", "乐队"}}},
                             {{{"NAME", "张学友"}, {"SEX", "女"}}},
                             {{{"NAME", "删除者"}, {"SEX", "女"}}, true},
                             {{{"NAME", "Long"}, {"SEX", "女"}, {"PINYIN", "ABC"}}}});
       },
       [](CAdoConnection& connection, const fs::path& base, const std::function<void()>& tick) {
         const fs::path file = base / "singers.dbf";
         const auto result = records::ImportSingers(connection, file, [&](int) { tick(); });
         EXPECT_TRUE(result && (result->stored || result->error));
         return result ? result->error : std::error_code();
       },
       {u"Singer"},
       {u"Singer", u"sqlite_sequence"},
       {{KillPoint::kRead, 1}, {KillPoint::kRead, 8}, {KillPoint::kWrite, 1}, {KillPoint::kWrite, 3}}});
  // Six song-list records, one of a number in use: five songs added.
  jobs.push_back(
      {"song-list import",
       [](AdminVenue& venue) {
         ASSERT_TRUE(venue.Run(u"insert into Song (SongID,Name) values ('900002','在用')"));
         CDbfFile table;
         ASSERT_EQ(table.Create(InBase(venue, "list.zrs"), records::kSongListFields), 1);
         for (int i = 1; i <= 6; ++i) {
           table.BlankRecord();
           table.PutField(std::to_string(900000 + i), "SONGID");
           table.PutField(text::Utf8ToGbk("自添" + std::to_string(i)), "NAME");
           ASSERT_EQ(table.AppendRecord(), 1);
         }
       },
       [](CAdoConnection& connection, const fs::path& base, const std::function<void()>&) {
         const fs::path file = base / "list.zrs";
         const records::SongListImportResult result = records::ImportSongList(connection, file);
         EXPECT_TRUE(result.status == records::SongListStatus::kDone || result.error);
         return result.error;
       },
       {u"Song"},
       {u"Song"},
       {{KillPoint::kWrite, 1}, {KillPoint::kWrite, 3}, {KillPoint::kWrite, 5}}});
  // The song folder holds six numbered files the master table knows, one of them in Song
  // already; a seventh row's file is gone: one row deleted, five added.
  jobs.push_back(
      {"folder scan",
       [](AdminVenue& venue) {
         const fs::path songs = venue.Folder() / "Song";
         fs::create_directories(songs);
         for (int i = 1; i <= 6; ++i) {
           const std::string id = std::to_string(100000 + i);
           std::FILE* file = std::fopen((songs / (id + ".mpg")).c_str(), "w");
           ASSERT_NE(file, nullptr);
           std::fclose(file);
           ASSERT_TRUE(venue.Run(u"insert into AllSong (SongID,SrcCode,Name) values ('" + U(id) + u"','S" + U(id) +
                                 u"','歌" + U(id) + u"')"));
         }
         ASSERT_TRUE(venue.Run(u"insert into Song (SongID,Name,FileName) values ('100001','歌','100001.mpg'),"
                               u"('100009','没了','')"));
       },
       [](CAdoConnection& connection, const fs::path&, const std::function<void()>& tick) {
         const SongFolderScanResult result =
             ScanSongFolders(connection, records::VenueSongFolders(connection), [&](int) { tick(); });
         EXPECT_TRUE(result.stored || result.error);
         return result.error;
       },
       {u"Song"},
       {u"Song"},
       {{KillPoint::kRead, 1}, {KillPoint::kRead, 4}, {KillPoint::kWrite, 1}, {KillPoint::kWrite, 3},
        {KillPoint::kWrite, 6}}});
  return jobs;
}

// One venue for every job, put back as it was made before each.
class LibraryJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    venue_.CloseDatabase();
    fs::copy_file(venue_.Folder() / "Tarvo.dat", made_);
  }
  Dumps DumpTables(const std::vector<std::u16string>& tables) {
    Dumps dumps;
    for (const std::u16string& table : tables) dumps.push_back(fixtures::TableDump(venue_.Database(), table));
    return dumps;
  }
  // Puts the venue's database file back as `saved` holds it, closing the test's connection.
  void Restore(const fs::path& saved) {
    venue_.CloseDatabase();
    const fs::path file = venue_.Folder() / "Tarvo.dat";
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    fs::copy_file(saved, file, fs::copy_options::overwrite_existing);
  }
  // The venue with `job`'s tables and files in place, saved as `saved`; the connection closed.
  void Prepare(const Job& job, const fs::path& saved) {
    Restore(made_);
    job.prepare(venue_);
    ASSERT_TRUE(venue_.Run(u"pragma wal_checkpoint(TRUNCATE)"));
    venue_.CloseDatabase();
    fs::copy_file(venue_.Folder() / "Tarvo.dat", saved, fs::copy_options::overwrite_existing);
  }
  std::error_code RunWhole(const Job& job) { return job.run(venue_.Database(), venue_.Base(), [] {}); }

  AdminVenue venue_{"library_jobs"};
  fs::path made_ = venue_.Base() / "made.dat";
};

TEST_F(LibraryJobs, AJobKilledAtAnyPointChangesNothingAndASecondRunFinishesIt) {
  const fs::path saved = venue_.Base() / "saved.dat";
  for (const Job& job : Jobs()) {
    SCOPED_TRACE(job.name);
    Prepare(job, saved);
    const Dumps before = DumpTables(job.compared);
    EXPECT_FALSE(RunWhole(job));
    const Dumps whole = DumpTables(job.compared);
    ASSERT_NE(whole, before);

    for (const KillPoint& point : job.points) {
      SCOPED_TRACE((point.kind == KillPoint::kRead ? "read " : "written ") + std::to_string(point.at));
      Restore(saved);
      ASSERT_TRUE(fixtures::RunKilled(venue_.Folder(), job.written, point,
                                      [&](CAdoConnection& connection, const std::function<void()>& tick) {
                                        job.run(connection, venue_.Base(), tick);
                                      }));
      EXPECT_EQ(DumpTables(job.compared), before);
      EXPECT_FALSE(RunWhole(job));
      EXPECT_EQ(DumpTables(job.compared), whole);
    }
  }
}

// The disk fills while a job writes: it stores nothing, says the storage was the cause, and
// runs whole once there is room again.
TEST_F(LibraryJobs, AStorageThatFailsPartWayChangesNothingAndIsNamed) {
  const fs::path saved = venue_.Base() / "saved.dat";
  for (const Job& job : Jobs()) {
    SCOPED_TRACE(job.name);
    Prepare(job, saved);
    const Dumps before = DumpTables(job.compared);
    std::error_code cause;
    {
      zr::testing::FileSizeLimit limit(1024);  // less than one page of the write-ahead log
      ASSERT_TRUE(limit.Active());
      cause = RunWhole(job);
    }
    EXPECT_TRUE(cause == std::errc::file_too_large || cause == std::errc::no_space_on_device) << cause.message();
    EXPECT_EQ(DumpTables(job.compared), before);
    EXPECT_FALSE(RunWhole(job));
    EXPECT_NE(DumpTables(job.compared), before);
  }
}

// A player counts a song every few milliseconds while a job of a venue's size runs.
class LibraryJobsAtSize : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    ASSERT_TRUE(venue_.Run(u"insert into Song (SongID,Name,DBCount) values ('000001','点',0)"));
  }
  // Runs `job` beside the player, whose wait for the lock is one second: a longer wait fails.
  void RunBesidePlayer(const char* what, const std::function<void()>& job) {
    constexpr int kPlayerWaitMs = 1000;
    const int counted = venue_.Number(u"select DBCount from Song where SongID='000001'", u"DBCount");
    fixtures::CConcurrentWriter player(venue_.Folder(), u"update Song set DBCount=DBCount+1 where SongID='000001'",
                                       kPlayerWaitMs);
    ASSERT_TRUE(player.Opened());
    job();
    player.Stop();
    EXPECT_EQ(player.Failed(), 0);
    EXPECT_GT(player.Ran(), 0);
    EXPECT_LE(player.LongestMs(), kPlayerWaitMs);
    std::printf("%s: the player's longest write %d ms\n", what, player.LongestMs());
    EXPECT_EQ(venue_.Number(u"select DBCount from Song where SongID='000001'", u"DBCount"), counted + player.Ran());
  }

  AdminVenue venue_{"jobs_size"};
};

TEST_F(LibraryJobsAtSize, APlayersWritesGetInWhileSingersAreImported) {
  constexpr int kSingers = 100000;
  std::vector<DbfRecord> records;
  for (int i = 0; i < kSingers; ++i) {
    records.push_back({{{"NAME", "歌手" + std::to_string(i)}, {"SEX", i % 2 ? "男" : "女"}}});
  }
  const fs::path file = venue_.Base() / "singers.dbf";
  fixtures::WriteDbf(file, kSingerFields, records);
  ASSERT_TRUE(venue_.Run(u"delete from Singer"));
  std::optional<records::SingerImportResult> result;
  RunBesidePlayer("singer import of 100,000 records", [&] { result = records::ImportSingers(venue_.Database(), file); });
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->stored);
  EXPECT_EQ(result->handled, kSingers);
  EXPECT_EQ(result->imported, kSingers);
  EXPECT_EQ(venue_.Number(u"select count(*) as n from Singer", u"n"), kSingers);
  // Again: every name is there, nothing is added.
  RunBesidePlayer("singer import of 100,000 records again", [&] { result = records::ImportSingers(venue_.Database(), file); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->imported, 0);
  EXPECT_EQ(venue_.Number(u"select count(*) as n from Singer", u"n"), kSingers);
}

TEST_F(LibraryJobsAtSize, APlayersWritesGetInWhileTheSongFoldersAreScanned) {
  constexpr int kFiles = 40000;
  const fs::path songs = venue_.Folder() / "Song";
  fs::create_directories(songs);
  for (int i = 0; i < kFiles; ++i) {
    std::FILE* file = std::fopen((songs / (std::to_string(100000 + i) + ".mpg")).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  // The master table's rows of the files; a tenth of them in Song already, and as many rows
  // whose files are gone; the player's song is a container in the folder. Made by one statement
  // each, so that a slow build spends its time in the scan.
  const std::u16string numbers = u"with recursive n(i) as (select 0 union all select i+1 from n where i+1<" +
                                 U(std::to_string(kFiles)) + u") ";
  ASSERT_TRUE(venue_.Run(numbers + u"insert into AllSong (SongID,SrcCode,Name) "
                                   u"select 100000+i, 'S'||(100000+i), '歌'||(100000+i) from n"));
  ASSERT_TRUE(venue_.Run(numbers + u"insert into Song (SongID,Name,FileName) "
                                   u"select 100000+i, '歌', (100000+i)||'.mpg' from n where i<" +
                         U(std::to_string(kFiles / 10)) + u" union all select 600000+i, '没了', '' from n where i<" +
                         U(std::to_string(kFiles / 10))));
  std::fclose(std::fopen((songs / "000001.zrv").c_str(), "w"));
  SongFolderScanResult result;
  RunBesidePlayer("folder scan of 40,000 files", [&] {
    result = ScanSongFolders(venue_.Database(), records::VenueSongFolders(venue_.Database()));
  });
  EXPECT_TRUE(result.stored);
  EXPECT_EQ(result.removed, kFiles / 10);
  EXPECT_EQ(result.added, kFiles - kFiles / 10);
  EXPECT_EQ(result.total, kFiles + 1);
  EXPECT_EQ(venue_.Number(u"select count(*) as n from Song", u"n"), kFiles + 1);
}

}  // namespace
}  // namespace zr::admin
