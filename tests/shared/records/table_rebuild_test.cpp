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

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/venue_database.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::records;

namespace {

class TableRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_rebuild_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(CreateVenueDatabase(folder_ / "Tarvo.dat", "pw", PlayerSettings()));
    ASSERT_EQ(db_.OpenAccess((folder_ / "Tarvo.dat").u16string(), "pw"), 1);
    ASSERT_TRUE(Run(kRows));
  }
  void TearDown() override {
    db_.Close();
    fs::remove_all(folder_);
  }
  bool Run(std::u16string_view sql) {
    CAdoRecordset rs;
    rs.SetConnection(&db_);
    return rs.Open(sql) == 1;
  }
  std::vector<std::u16string> Column(std::u16string_view sql) {
    std::vector<std::u16string> values;
    CAdoRecordset rs;
    rs.SetConnection(&db_);
    if (rs.Open(sql) != 1) return values;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::u16string value;
      rs.GetTextAt(0, value);
      values.push_back(value);
    }
    return values;
  }
  std::vector<std::u16string> Schema() {
    return Column(u"select type||':'||name||':'||tbl_name from sqlite_master where name not like 'sqlite_stat%' "
                  u"order by type, name");
  }
  static constexpr std::u16string_view kRows =
      u"insert into AllSong (rowid,SongID,SrcCode,Name,DBCount) values (3,'100000','A','一',1),"
      u"(7,'100001','B','二',2),(9,'200000',NULL,'三',3)";
  // Fills the copy with every row, DBCount ten times over.
  static constexpr std::u16string_view kTimesTen =
      u"insert into main.zr_rebuilt_AllSong (rowid,SongID,SrcCode,Name,DBCount) select rowid,SongID,SrcCode,Name,"
      u"DBCount*10 from main.AllSong where rowid>? and rowid<=?";

  fs::path folder_;
  CAdoConnection db_;
};

TEST_F(TableRebuildTest, TheCopyTakesTheTablesPlaceWithItsRowidsAndIndexes) {
  const std::vector<std::u16string> schema = Schema();
  {
    CTableRebuild rebuild(db_, u"AllSong");
    ASSERT_TRUE(rebuild.Ready());
    EXPECT_EQ(rebuild.Columns().size(), 15u);
    ASSERT_TRUE(rebuild.Snapshot([] { return true; }));
    ASSERT_TRUE(rebuild.Fill(kTimesTen, 9, true));
    EXPECT_EQ(rebuild.Swap(), CTableRebuild::Swapped::kDone);
  }
  EXPECT_EQ(Column(u"select rowid||':'||SongID||':'||ifnull(SrcCode,'-')||':'||DBCount from AllSong order by rowid"),
            (std::vector<std::u16string>{u"3:100000:A:10", u"7:100001:B:20", u"9:200000:-:30"}));
  EXPECT_EQ(Schema(), schema);  // the same tables and indexes, and no copy left
  EXPECT_EQ(Column(u"pragma integrity_check"), std::vector<std::u16string>{u"ok"});
}

TEST_F(TableRebuildTest, AChangeBetweenTheReadAndTheSwapLeavesTheTableAndTheCopyGoes) {
  const std::vector<std::u16string> schema = Schema();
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
    ASSERT_TRUE(Run(u"delete from AllSong"));
    ASSERT_TRUE(Run(kRows));
    {
      CTableRebuild rebuild(db_, u"AllSong");
      ASSERT_TRUE(rebuild.Snapshot([] { return true; }));
      if (c.before_fill) ASSERT_TRUE(Run(c.change));
      ASSERT_TRUE(rebuild.Fill(kTimesTen, 9, true));
      if (!c.before_fill) ASSERT_TRUE(Run(c.change));
      EXPECT_EQ(rebuild.Swap(), CTableRebuild::Swapped::kChanged);
    }
    EXPECT_EQ(Schema(), schema);  // the copy went
    EXPECT_EQ(Column(u"select count(*) from AllSong where DBCount>=10"), std::vector<std::u16string>{u"0"});
  }
}

// A job stopped after its swap, before the old table went: the next rebuild drops it and the
// table's index, which went with it, is made again; a copy left by a job stopped earlier goes too.
TEST_F(TableRebuildTest, WhatAStoppedJobLeftIsCleared) {
  ASSERT_TRUE(Run(u"alter table AllSong rename to zr_replaced_AllSong"));
  ASSERT_TRUE(Run(u"create table AllSong as select * from zr_replaced_AllSong"));
  ASSERT_TRUE(Run(u"create table zr_rebuilt_AllSong (x)"));
  {
    CTableRebuild rebuild(db_, u"AllSong");
    EXPECT_TRUE(rebuild.Ready());
  }
  const std::vector<std::u16string> now = Schema();
  EXPECT_EQ(std::count(now.begin(), now.end(), u"index:AllSongSrcCode:AllSong"), 1);
  for (const std::u16string& entry : now) EXPECT_EQ(entry.find(u"zr_"), std::u16string::npos) << text::Utf16ToUtf8(entry);
}

TEST_F(TableRebuildTest, ATableWithATriggerIsNotRebuilt) {
  ASSERT_TRUE(Run(u"create trigger keep after update on AllSong begin select 1; end"));
  const std::vector<std::u16string> schema = Schema();
  {
    CTableRebuild rebuild(db_, u"AllSong");
    EXPECT_FALSE(rebuild.Ready());
  }
  EXPECT_EQ(Schema(), schema);
}

}  // namespace
