// The master table's dBase imports, from GBK library and ranking files written at test time.
#include "admin/content/all_song_import.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "admin/app/setup_base.h"
#include "admin/content/all_song_page.h"
#include "admin/content/all_song_rows.h"
#include "admin/controls/column_sort_list.h"
#include "admin_venue.h"
#include "platform/db/connection.h"
#include "platform/db/sqlite.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/dbf/dbf_file.h"
#include "shared/records/transaction.h"
#include "tests/shared/fixtures/concurrent_writes.h"
#include "tests/shared/fixtures/dbf_records.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;
using testing::AdminVenue;
using Texts = std::vector<std::string>;

using fixtures::DbfRecord;
using fixtures::WriteDbf;

// dBase field layouts given as name, type ('C' character, 'N' numeric), length and decimals.
const std::vector<DbfFieldDescriptor> kLibraryFields = {
    {"CODE", 'C', 10, 0},    {"LANGUAGE", 'C', 8, 0}, {"NAME", 'C', 40, 0}, {"NUM", 'N', 3, 0},
    {"SINGER1", 'C', 20, 0}, {"SINGER2", 'C', 20, 0}, {"TYPE", 'C', 10, 0}, {"HC", 'C', 6, 0}};
const std::vector<DbfFieldDescriptor> kRankingFields = {{"CODE", 'C', 10, 0}, {"KCX", 'N', 8, 0}};

// Five library records. C4 carries the deleted flag, so it is read and counted as processed but
// never imported. C2's leading blank in LANGUAGE, its lowercase TYPE, C3's empty NAME and C5's HC
// field each exercise one mapping.
std::vector<DbfRecord> Library() {
  return {
      {{{"CODE", "C1"}, {"LANGUAGE", "国语"}, {"NAME", "月亮代表心"}, {"NUM", "0"}, {"SINGER1", "邓丽君"}, {"TYPE", "FM "}}},
      {{{"CODE", "C2"}, {"LANGUAGE", " 粤语"}, {"NAME", "三个字"}, {"NUM", "5"}, {"SINGER1", "甲"}, {"SINGER2", "乙"},
        {"TYPE", "fm"}}},
      {{{"CODE", "C3"}, {"LANGUAGE", "英语"}, {"NAME", ""}, {"SINGER1", "X"}, {"SINGER2", "张三"}, {"TYPE", "民歌"}}},
      {{{"CODE", "C4"}, {"LANGUAGE", "国语"}, {"NAME", "删掉的"}}, true},
      {{{"CODE", "C5"}, {"LANGUAGE", "外语"}, {"NAME", "歌"}, {"SINGER1", "丙"}, {"TYPE", "舞曲"}, {"HC", "合唱"}}},
  };
}

// Each test starts from a new venue with the five-record library written into its folder.
class AllSongImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    library_ = venue_.Base() / "lib.dbf";
    WriteDbf(library_, kLibraryFields, Library());
  }
  // One text per AllSong row, with its fields joined by ':' and a null Singer or PY shown as
  // empty. Rows are ordered by SrcCode, then SongID, so the list is the same from run to run.
  Texts Rows() {
    return venue_.Column(u"select SrcCode||':'||SongID||':'||Name||':'||ifnull(Singer,'')||':'||Lang||':'||Type||':'||"
                         u"HC||':'||WordNum||':'||ifnull(PY,'') as v from AllSong order by SrcCode, SongID",
                         u"v");
  }
  // venue_ is declared before rows_, so it is constructed first and rows_ can take its database.
  AdminVenue venue_{"allsong_import"};
  CAllSongRows rows_{venue_.Database()};
  fs::path library_;
};

// The progress callback receives the running count of processed records, deleted ones included.
// The expected SongIDs follow the language: Lang 0 starts at 100000, 1 at 200000, 3 at 400000 and
// 6 at 700000.
TEST_F(AllSongImportTest, LibraryMapsEveryFieldAndReplacesByCode) {
  std::vector<int> progress;
  AllSongImportResult result = ImportSongLibrary(rows_, library_, [&](int n) { progress.push_back(n); });
  EXPECT_TRUE(result.opened);
  EXPECT_EQ(result.processed, 5);
  EXPECT_EQ(result.imported, 4);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));
  const Texts first = {"C1:100000:月亮代表心:邓丽君:0:2:0:5:YLDBX",  // a trailing blank still matches "FM"
                       "C2:200000:三个字:甲/乙:1:9:0:5:SGZ",       // NUM 5 wins; "fm" is no row; one-character SINGER2
                       "C3:400000:佚名:X/张三:3:77:1:0:",          // empty title; two-character SINGER2 makes a chorus
                       "C5:700000:歌:丙:6:89:1:1:G"};
  EXPECT_EQ(Rows(), first);
  // Rows from a library import are stored without an AddDate.
  EXPECT_EQ(venue_.Column(u"select count(*) as n from AllSong where AddDate is null", u"n"), Texts{"4"});

  // Again: one row per code, numbered after the old ones (taken before they go).
  result = ImportSongLibrary(rows_, library_);
  EXPECT_EQ(result.imported, 4);
  EXPECT_EQ(Rows(), (Texts{"C1:100001:月亮代表心:邓丽君:0:2:0:5:YLDBX", "C2:200001:三个字:甲/乙:1:9:0:5:SGZ",
                           "C3:400001:佚名:X/张三:3:77:1:0:", "C5:700001:歌:丙:6:89:1:1:G"}));
}

// After a first import, a trigger refuses any new C2 row, and X9 takes 799999, so Lang 6 has no
// number left for C5. C2 and C5 therefore fail and keep their 200000 and 700000 rows, C1 and C3
// move on to 100001 and 400001, X9 stays, and the deleted C4 is counted in neither total.
TEST_F(AllSongImportTest, AFailedRecordKeepsItsOldRowsAndIsCountedApart) {
  ASSERT_TRUE(ImportSongLibrary(rows_, library_).opened);
  // The table refuses C2's new row, and the Other language has no number left.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse before insert on AllSong when new.SrcCode='C2' "
                         u"begin select raise(abort,'no'); end"));
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,SrcCode,Name) values ('799999','X9','last')"));
  const AllSongImportResult result = ImportSongLibrary(rows_, library_);
  EXPECT_EQ(result.processed, 5);
  EXPECT_EQ(result.imported, 2);
  EXPECT_EQ(result.failed, 2);
  EXPECT_EQ(Rows(), (Texts{"C1:100001:月亮代表心:邓丽君:0:2:0:5:YLDBX", "C2:200000:三个字:甲/乙:1:9:0:5:SGZ",
                           "C3:400001:佚名:X/张三:3:77:1:0:", "C5:700000:歌:丙:6:89:1:1:G", "X9:799999:last::0:0:0:0:"}));
}

// K1 appears three times: 10, then 20, then a deleted 99, so 20 stands. NONE matches no row and is
// processed but not imported. K2's -4 is stored as 0. Of the two K3 rows, only 100002 takes 30,
// and 100003 keeps 1.
TEST_F(AllSongImportTest, RankingSetsCountsOfKnownCodesTheLaterRecordWinning) {
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,SrcCode,DBCount) values ('100000','K1',0),('100001','K2',7),"
                         u"('100002','K3',1),('100003','K3',1)"));
  const fs::path ranking = venue_.Base() / "rank.dbf";
  WriteDbf(ranking, kRankingFields,
           {{{{"CODE", "K1"}, {"KCX", "10"}}},
            {{{"CODE", "K1"}, {"KCX", "20"}}},
            {{{"CODE", "NONE"}, {"KCX", "5"}}},
            {{{"CODE", "K2"}, {"KCX", "-4"}}},
            {{{"CODE", "K3"}, {"KCX", "30"}}},
            {{{"CODE", "K1"}, {"KCX", "99"}}, true}});
  const AllSongImportResult result = ImportRanking(rows_, ranking);
  EXPECT_EQ(result.processed, 6);
  EXPECT_EQ(result.imported, 4);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(venue_.Column(u"select SongID||':'||DBCount as v from AllSong order by SongID", u"v"),
            (Texts{"100000:20", "100001:0", "100002:30", "100003:1"}));
}

// A dBase header may claim far more records than its file holds: the import ends at the first
// record it cannot read, and the counts stay those of the records read.
TEST_F(AllSongImportTest, AHeaderClaimingMoreRecordsThanTheFileHoldsEndsAtTheLastOne) {
  // The library is imported once before the header is patched, so the later import replaces rows
  // that already exist.
  const fs::path ranking = venue_.Base() / "rank.dbf";
  WriteDbf(ranking, kRankingFields, {{{{"CODE", "C1"}, {"KCX", "3"}}}});
  ASSERT_TRUE(ImportSongLibrary(rows_, library_).opened);
  for (const fs::path& file : {library_, ranking}) {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    // Bytes 4 to 7 of a dBase header hold the record count, so the four bytes are written lowest
    // first.
    out.seekp(4);  // the record count, little-endian
    const std::uint32_t claimed = 2147483652u;
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((claimed >> (8 * i)) & 0xFF));
  }
  struct Case {
    const char* what;
    std::function<AllSongImportResult(const ImportProgress&)> import;
    int processed, imported;
  } cases[] = {
      {"library", [&](const ImportProgress& p) { return ImportSongLibrary(rows_, library_, p); }, 5, 4},
      {"ranking", [&](const ImportProgress& p) { return ImportRanking(rows_, ranking, p); }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int last = 0;
    // If the import asks for a record past those written, the callback throws. EXPECT_NO_THROW
    // then fails, so the import must stop by itself at the real end of the file.
    const ImportProgress progress = [&](int processed) {
      last = processed;
      // Past the records the file holds: stop the walk here rather than let it run for an hour.
      if (processed > c.processed) throw std::runtime_error("records past the end of the file");
    };
    AllSongImportResult result;
    EXPECT_NO_THROW(result = c.import(progress));
    // The last progress reported must be exactly the number of records the file holds.
    EXPECT_EQ(last, c.processed);
    EXPECT_EQ(result.processed, c.processed);
    EXPECT_EQ(result.imported, c.imported);
  }
}

// A player counts a song every few milliseconds while an import of a venue's library (100,000
// records) runs, a tenth of them replacing rows already there: every count gets in, and none waits
// longer than a second for the database (the player's wait is set to one second, so a longer
// one fails).
TEST_F(AllSongImportTest, APlayersWritesGetInWhileAnImportRuns) {
  constexpr int kRecords = 100000;
  constexpr int kPlayerWaitMs = 1000;
  std::vector<DbfRecord> library;
  std::vector<DbfRecord> ranking;
  for (int i = 0; i < kRecords; ++i) {
    const std::string code = "L" + std::to_string(i);
    // Records with i % 3 == 0 get the other language. That leaves 100000 - 33334 = 66666 Mandarin
    // records, the count the SongID check below relies on.
    library.push_back({{{"CODE", code}, {"LANGUAGE", i % 3 ? "国语" : "粤语"}, {"NAME", "歌曲" + std::to_string(i)},
                        {"SINGER1", "歌手" + std::to_string(i % 500)}, {"TYPE", "新歌"}}});
    ranking.push_back({{{"CODE", code}, {"KCX", std::to_string(i)}}});
  }
  WriteDbf(library_, kLibraryFields, library);
  const fs::path rank = venue_.Base() / "rank.dbf";
  WriteDbf(rank, kRankingFields, ranking);
  // This Song row is the one the player keeps counting.
  ASSERT_TRUE(venue_.Run(u"insert into Song (SongID,Name,DBCount) values ('000001','点',0)"));
  // Every tenth code in the table already.
  ASSERT_TRUE(venue_.Run(u"with recursive n(k) as (select 0 union all select k+1 from n where k<" +
                         text::Utf8ToUtf16(std::to_string(kRecords / 10 - 1)) +
                         u") insert into AllSong (SongID,SrcCode,Name) select 100000+k, 'L'||(k*10), '旧' from n"));

  int counted = 0;
  for (const bool library_import : {true, false}) {
    SCOPED_TRACE(library_import ? "library" : "ranking");
    // A new writer for each import, so Ran and LongestMs describe that import alone.
    fixtures::CConcurrentWriter player(venue_.Folder(), u"update Song set DBCount=DBCount+1 where SongID='000001'",
                                       kPlayerWaitMs);
    ASSERT_TRUE(player.Opened());
    const AllSongImportResult result = library_import ? ImportSongLibrary(rows_, library_) : ImportRanking(rows_, rank);
    player.Stop();
    EXPECT_EQ(result.processed, kRecords);
    EXPECT_EQ(result.imported, kRecords);
    EXPECT_EQ(player.Failed(), 0);
    EXPECT_GT(player.Ran(), 0);
    EXPECT_LE(player.LongestMs(), kPlayerWaitMs);
    std::printf("%s import of %d records: the player's longest write %d ms\n", library_import ? "library" : "ranking",
                kRecords, player.LongestMs());
    counted += player.Ran();
    // counted adds up both imports' writes, because the Song row is never reset between them.
    EXPECT_EQ(venue_.Number(u"select DBCount from Song where SongID='000001'", u"DBCount"), counted);
  }
  EXPECT_EQ(venue_.Number(u"select count(*) as n from AllSong", u"n"), kRecords);
  EXPECT_EQ(venue_.Number(u"select count(*) as n from AllSong where Name='旧'", u"n"), 0);
  // Mandarin numbered on after the old rows it replaced, taken before they went.
  EXPECT_EQ(venue_.Number(u"select max(cast(SongID as integer)) as n from AllSong where Lang=0", u"n"),
            100000 + kRecords / 10 + (kRecords - (kRecords + 2) / 3) - 1);
  // Each ranking record sets DBCount to i, the same number as its code's suffix, so every row must
  // match its own SrcCode.
  EXPECT_EQ(venue_.Number(u"select count(*) as n from AllSong where DBCount=cast(substr(SrcCode,2) as integer)", u"n"),
            kRecords);
}

// An administrator on another PC edits the master table while an import copies it: every edit
// is kept. The import finds the table changed when it would put its copy in place, and writes
// the records into the table itself instead (its update hook sees rows go into AllSong).
TEST_F(AllSongImportTest, EditsOfTheTableWhileTheImportCopiesItAreKept) {
  // Spreads 100,000 old rows over seven hundred-thousands: SongID = 100000 + i / 7 + (i % 7) *
  // 100000. The largest id below 200000 comes from i = 99995, giving 114285. i = 6 gives 700000.
  ASSERT_TRUE(venue_.Run(u"with recursive n(i) as (select 0 union all select i+1 from n where i<99999) "
                         u"insert into AllSong (SongID,SrcCode,Name) select 100000+i/7+(i%7)*100000, 'OLD'||i, '旧' "
                         u"from n"));
  std::vector<DbfRecord> library;
  for (int i = 0; i < 1000; ++i) {
    // Every tenth record (i % 10 == 0) reuses an old code, so 100 rows are replaced and 900 are
    // new, which is why 100,900 rows remain.
    library.push_back({{{"CODE", i % 10 ? "NEW" + std::to_string(i) : "OLD" + std::to_string(i)}, {"LANGUAGE", "国语"},
                        {"NAME", "新"}}});
  }
  WriteDbf(library_, kLibraryFields, library);
  // The hook sits on the import's own connection and raises the flag on any row change in
  // main.AllSong. It is removed before into_table goes out of scope.
  sqlite3* handle = rows_.Connection().Object()->Handle();
  bool into_table = false;
  sqlite3_update_hook(
      handle,
      [](void* seen, int, const char* database, const char* table, sqlite3_int64) {
        if (std::string_view(database) == "main" && std::string_view(table) == "AllSong") *static_cast<bool*>(seen) = true;
      },
      &into_table);
  fixtures::CConcurrentWriter editor(venue_.Folder(), u"update AllSong set DBCount=DBCount+1 where SrcCode='OLD5'",
                                     db::Connection::kBusyTimeoutMs);
  ASSERT_TRUE(editor.Opened());
  const AllSongImportResult result = ImportSongLibrary(rows_, library_);
  editor.Stop();
  sqlite3_update_hook(handle, nullptr, nullptr);
  EXPECT_TRUE(into_table);
  EXPECT_TRUE(result.stored);
  EXPECT_EQ(result.imported, 1000);
  EXPECT_EQ(editor.Failed(), 0);
  EXPECT_GT(editor.Ran(), 0);
  // The edited row's count equals the number of editor runs, so no edit was lost to the import.
  EXPECT_EQ(venue_.Number(u"select DBCount from AllSong where SrcCode='OLD5'", u"DBCount"), editor.Ran());
  EXPECT_EQ(venue_.Number(u"select count(*) as n from AllSong", u"n"), 100000 + 900);
  // The Mandarin numbers went on after the greatest in use.
  EXPECT_EQ(venue_.Number(u"select max(cast(SongID as integer)) as n from AllSong where SongID<'200000'", u"n"),
            114285 + 1000);
}

// The file chooser is replaced by dbf_file, which starts empty and stands for "no file chosen".
class ImportPage : public CAllSongPage {
 public:
  using CAllSongPage::CAllSongPage;
  QString dbf_file;
  void Init() { Activate(); }

 protected:
  QString ChooseDbfFile() override { return dbf_file; }
};

TEST_F(AllSongImportTest, PageButtonsReportAndRebuildTheUnfilteredList) {
  // Message boxes are recorded instead of shown, so each button's report can be checked as text.
  system::RecordingMessageBoxes boxes;
  const auto sheet = StartSetup();
  ASSERT_NE(sheet, nullptr);
  ImportPage page(sheet.get());
  page.Init();
  auto* library = page.findChild<QPushButton*>("button1062");
  auto* ranking = page.findChild<QPushButton*>("button1063");
  ASSERT_TRUE(library && ranking);

  // An empty path must produce no box at all.
  library->click();  // no file chosen: nothing
  EXPECT_TRUE(boxes.Requests().empty());
  page.dbf_file = QString::fromStdString((venue_.Base() / "missing.dbf").string());
  library->click();
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(text::Utf16ToUtf8(boxes.Requests()[0].caption + u":" + boxes.Requests()[0].text), "错误:打开数据库文件失败，请检查!");

  // The trigger refuses C5. With C4 deleted, 5 records are processed, 3 imported and 1 failed,
  // which is the report expected below.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse before insert on AllSong when new.SrcCode='C5' "
                         u"begin select raise(abort,'no'); end"));
  page.dbf_file = QString::fromStdString(library_.string());
  library->click();
  ASSERT_EQ(boxes.Requests().size(), 2u);
  EXPECT_EQ(boxes.Requests()[1].style, system::kMbOk | system::kMbIconInformation);
  EXPECT_EQ(text::Utf16ToUtf8(boxes.Requests()[1].caption + u":" + boxes.Requests()[1].text),
            "信息:导入成功，共处理5条记录，导入3条记录!\r\n其中1条记录写入数据库失败，原有记录未改动!");
  EXPECT_EQ(library->text(), "导入歌库(&I)");
  // Three rows are listed, matching the imported count, so the list was rebuilt after the import.
  EXPECT_EQ(page.List()->RowCount(), 3);

  const fs::path rank = venue_.Base() / "rank.dbf";
  // C1 exists in the table and C9 does not, so 2 records are processed and 1 imported.
  WriteDbf(rank, kRankingFields, {{{{"CODE", "C1"}, {"KCX", "12"}}}, {{{"CODE", "C9"}, {"KCX", "1"}}}});
  page.dbf_file = QString::fromStdString(rank.string());
  ranking->click();
  EXPECT_EQ(text::Utf16ToUtf8(boxes.Requests().back().text), "导入成功，共处理2条记录，导入1条记录!");
  EXPECT_EQ(ranking->text(), "导入排行榜");
  // The first row's column 10 shows the count of 12 that the ranking just stored.
  EXPECT_EQ(page.List()->CellText(0, 10), u"12");
}

}  // namespace
}  // namespace zr::admin
