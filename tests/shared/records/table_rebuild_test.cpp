// A table rebuilt as a copy and swapped in: the copy keeps each row's rowid and the table's
// indexes come back; what a stopped job left is cleared; a table with triggers, or one changed
// between the read and the swap, is left to be written the ordinary way.
#include "shared/records/table_rebuild.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/db/ado_connection.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/fixtures/venue_database.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::records;

namespace {

class TableRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(CreateVenueDatabase(folder_ / "Tarvo.dat", settings::DatabasePassword(), PlayerSettings()));
    ASSERT_TRUE(venue_.Run(std::u16string(kRows)));
  }
  void TearDown() override {
    venue_.CloseDatabase();
    fs::remove_all(folder_);
  }
  std::vector<std::string> Schema() {
    return venue_.Column(u"select type||':'||name||':'||tbl_name as v from sqlite_master order by type, name", u"v");
  }
  std::vector<std::string> Rows() {
    return venue_.Column(u"select rowid||':'||SongID||':'||ifnull(SrcCode,'-')||':'||DBCount as v from AllSong "
                         u"order by rowid",
                         u"v");
  }

  static constexpr std::u16string_view kRows =
      u"insert into AllSong (rowid,SongID,SrcCode,Name,DBCount) values (3,'100000','A','一',1),"
      u"(7,'100001','B','二',2),(9,'200000',NULL,'三',3)";
  // Fills the copy with every row, DBCount ten times over.
  static constexpr std::u16string_view kTimesTen =
      u"insert into main.zr_rebuilt_AllSong (rowid,SongID,SrcCode,Name,DBCount) select rowid,SongID,SrcCode,Name,"
      u"DBCount*10 from main.AllSong where rowid>? and rowid<=?";

  fs::path folder_ = fs::temp_directory_path() / ("zr_rebuild_" + std::to_string(::getpid()));
  fixtures::VenueDatabase venue_{folder_};
};

TEST_F(TableRebuildTest, TheCopyTakesTheTablesPlaceWithItsRowidsAndIndexes) {
  const std::vector<std::string> schema = Schema();
  {
    CTableRebuild rebuild(venue_.Database(), u"AllSong");
    ASSERT_TRUE(rebuild.Ready());
    EXPECT_EQ(rebuild.Columns().size(), 15u);
    ASSERT_TRUE(rebuild.Snapshot([] { return true; }));
    ASSERT_TRUE(rebuild.Fill(kTimesTen, 9, true));
    EXPECT_EQ(rebuild.Swap(), CTableRebuild::Swapped::kDone);
  }
  EXPECT_EQ(Rows(), (std::vector<std::string>{"3:100000:A:10", "7:100001:B:20", "9:200000:-:30"}));
  EXPECT_EQ(Schema(), schema);  // the same tables and indexes, and no copy left
  EXPECT_EQ(venue_.Column(u"pragma integrity_check", u"integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(TableRebuildTest, AChangeBetweenTheReadAndTheSwapLeavesTheTableAndTheCopyGoes) {
  const std::vector<std::string> schema = Schema();
  struct Case {
    const char* what;
    std::u16string change;
    bool before_fill;  // between the read and the copy of the rows, else after the copy
  } cases[] = {
      {"a count changed after its row was copied", u"update AllSong set DBCount=5 where SrcCode='B'", false},
      {"a row added after the copy", u"insert into AllSong (SongID,SrcCode) values ('100002','C')", false},
      {"a row deleted before the copy", u"delete from AllSong where SrcCode='A'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(venue_.Run(u"delete from AllSong"));
    ASSERT_TRUE(venue_.Run(std::u16string(kRows)));
    {
      CTableRebuild rebuild(venue_.Database(), u"AllSong");
      ASSERT_TRUE(rebuild.Snapshot([] { return true; }));
      if (c.before_fill) ASSERT_TRUE(venue_.Run(c.change));
      ASSERT_TRUE(rebuild.Fill(kTimesTen, 9, true));
      if (!c.before_fill) ASSERT_TRUE(venue_.Run(c.change));
      EXPECT_EQ(rebuild.Swap(), CTableRebuild::Swapped::kChanged);
    }
    EXPECT_EQ(Schema(), schema);  // the copy went
    EXPECT_EQ(venue_.Number(u"select count(*) as n from AllSong where DBCount>=10", u"n"), 0);
  }
}

// A job stopped after its swap, before the old table went: the next rebuild drops it and the
// table's index, which went with it, is made again; a copy left by a job stopped earlier goes too.
TEST_F(TableRebuildTest, WhatAStoppedJobLeftIsCleared) {
  ASSERT_TRUE(venue_.Run(u"alter table AllSong rename to zr_replaced_AllSong"));
  ASSERT_TRUE(venue_.Run(u"create table AllSong as select * from zr_replaced_AllSong"));
  ASSERT_TRUE(venue_.Run(u"create table zr_rebuilt_AllSong (x)"));
  {
    CTableRebuild rebuild(venue_.Database(), u"AllSong");
    EXPECT_TRUE(rebuild.Ready());
  }
  const std::vector<std::string> now = Schema();
  EXPECT_EQ(std::count(now.begin(), now.end(), "index:AllSongSrcCode:AllSong"), 1);
  for (const std::string& entry : now) EXPECT_EQ(entry.find("zr_"), std::string::npos) << entry;
}

TEST_F(TableRebuildTest, ATableWithATriggerIsNotRebuilt) {
  ASSERT_TRUE(venue_.Run(u"create trigger keep after update on AllSong begin select 1; end"));
  const std::vector<std::string> schema = Schema();
  {
    CTableRebuild rebuild(venue_.Database(), u"AllSong");
    EXPECT_FALSE(rebuild.Ready());
  }
  EXPECT_EQ(Schema(), schema);
}

}  // namespace
