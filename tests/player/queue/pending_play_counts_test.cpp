#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "player/queue/pending_play_counts.h"
#include "shared/db/ado_recordset.h"
#include "support/temp_venue.h"

using namespace zr;
using zr::player::PendingPlayCounts;
using zr::player::PlayCountsFilePath;

namespace {

TEST(PendingPlayCountsTest, StatementRaisesTheStoredCountsAndQuotesTheId) {
  EXPECT_EQ(PendingPlayCounts::CountStatement(u"12'3"),
            u"update song set DBCount=DBCount+1 , DTDB=DTDB+1 , LastDB=Now() where SongID='12''3'");
}

TEST(PendingPlayCountsTest, FivePicksThenAFlushCountEveryPickInOrder) {
  player_test::TempVenue venue("counts");
  ASSERT_TRUE(venue.MakeDatabase());
  ASSERT_TRUE(venue.Run(u"insert into Song (SongID, Name, DBCount, DTDB) values "
                        u"('000001', 'a', 10, 2), ('000002', 'b', 0, 0), ('9''01', 'c', 5, 5), "
                        u"('bad', 'd', 1, 1)"));
  // An update that the database refuses, to see the others still run after it.
  ASSERT_TRUE(venue.Run(u"create trigger refuse before update on Song when old.SongID='bad' "
                        u"begin select raise(abort, 'refused'); end"));
  // Each statement records when it ran, to see the order.
  ASSERT_TRUE(venue.Run(u"create table ran (SongID TEXT, seq INTEGER PRIMARY KEY AUTOINCREMENT)"));
  ASSERT_TRUE(venue.Run(u"create trigger log after update of DBCount on Song "
                        u"begin insert into ran (SongID) values (new.SongID); end"));

  PendingPlayCounts counts;
  for (const char16_t* id : {u"000002", u"000001", u"bad", u"9'01", u"000002"}) counts.Add(id);
  EXPECT_EQ(counts.Count(), 5u);
  // Nothing is written before the flush.
  EXPECT_EQ(venue.Scalar(u"select DBCount from Song where SongID='000002'"), u"0");

  CAdoRecordset rs;
  rs.SetConnection(&venue.Db());
  EXPECT_EQ(counts.Flush(rs), 4u);
  EXPECT_EQ(counts.Count(), 0u);
  EXPECT_FALSE(rs.IsOpen());

  struct Expected {
    std::u16string id, dbCount, dtdb;
  };
  for (const Expected& e : {Expected{u"000001", u"11", u"3"}, Expected{u"000002", u"2", u"2"},
                            Expected{u"9''01", u"6", u"6"}, Expected{u"bad", u"1", u"1"}}) {
    SCOPED_TRACE(text::Utf16ToUtf8(e.id));
    const std::u16string where = u" from Song where SongID='" + e.id + u"'";
    EXPECT_EQ(venue.Scalar(u"select DBCount" + where), e.dbCount);
    EXPECT_EQ(venue.Scalar(u"select DTDB" + where), e.dtdb);
  }
  EXPECT_EQ(venue.Scalar(u"select group_concat(SongID, ',') from (select SongID from ran order by seq)"),
            u"000002,000001,9'01,000002");
  EXPECT_EQ(venue.Scalar(u"select count(*) from Song where LastDB is not null"), u"3");
  // A second flush has nothing to do.
  EXPECT_EQ(counts.Flush(rs), 0u);
}

// Another program holds the database longer than the player waits (an import): the counts that
// could not be written wait for the next flush instead of being lost, and a flush that meets the
// lock stops there rather than waiting once more for each statement behind it.
TEST(PendingPlayCountsTest, CountsThatMeetALockedDatabaseWaitForTheNextFlush) {
  player_test::TempVenue venue("locked");
  ASSERT_TRUE(venue.MakeDatabase());
  ASSERT_TRUE(venue.Run(u"insert into Song (SongID, Name, DBCount, DTDB) values ('000001', 'a', 0, 0), "
                        u"('000002', 'b', 0, 0)"));
  venue.Db().SetBusyTimeout(50);
  CAdoConnection other;
  ASSERT_EQ(other.OpenAccess((venue.Folder() / "Tarvo.dat").u16string(), venue.Password()), 1);
  CAdoRecordset lock;
  lock.SetConnection(&other);
  ASSERT_EQ(lock.Open(u"begin immediate"), 1);

  PendingPlayCounts counts;
  for (const char16_t* id : {u"000001", u"000002", u"000001"}) counts.Add(id);
  CAdoRecordset rs;
  rs.SetConnection(&venue.Db());
  EXPECT_EQ(counts.Flush(rs), 0u);
  EXPECT_EQ(counts.Count(), 3u);

  ASSERT_EQ(lock.Open(u"commit"), 1);
  counts.Add(u"000002");
  EXPECT_EQ(counts.Flush(rs), 4u);
  EXPECT_EQ(counts.Count(), 0u);
  EXPECT_EQ(venue.Scalar(u"select DBCount from Song where SongID='000001'"), u"2");
  EXPECT_EQ(venue.Scalar(u"select DBCount from Song where SongID='000002'"), u"2");
}

// A database that can never take the counts (installed read-only) drops them and says so on
// stderr, instead of keeping them for ever or losing them without a word.
TEST(PendingPlayCountsTest, CountsThatCanNeverBeStoredAreSaidOnStderr) {
  player_test::TempVenue venue("readonly");
  ASSERT_TRUE(venue.MakeDatabase());
  ASSERT_TRUE(venue.Run(u"insert into Song (SongID, Name, DBCount, DTDB) values ('000001', 'a', 0, 0)"));
  venue.Db().Close();
  const std::filesystem::path file = venue.Folder() / "Tarvo.dat";
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  CAdoConnection readOnly;
  ASSERT_EQ(readOnly.OpenAccess(file.u16string(), venue.Password()), 1);

  PendingPlayCounts counts;
  counts.Add(u"000001");
  CAdoRecordset rs;
  rs.SetConnection(&readOnly);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(counts.Flush(rs), 0u);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("000001"), std::string::npos) << said;
  EXPECT_NE(said.find("read-only"), std::string::npos) << said;
  EXPECT_EQ(counts.Count(), 0u);
  EXPECT_FALSE(counts.Waiting());
  EXPECT_FALSE(counts.CountNow(rs, u"000001"));
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// The counts file keeps the waiting songs across a quit, in order, quotes and all; a file that is
// not one (cut short, another signature) adds nothing beyond its whole records.
TEST(PendingPlayCountsTest, CountsFileKeepsTheWaitingSongs) {
  player_test::TempVenue venue("countsfile");
  const std::filesystem::path file = PlayCountsFilePath(venue.Folder(), "room");
  EXPECT_EQ(file, venue.Folder() / "Setup" / "room.cnt");
  PendingPlayCounts counts;
  for (const char16_t* id : {u"000002", u"9'01", u"123456789012345"}) counts.Add(id);
  ASSERT_TRUE(counts.Save(file));
  PendingPlayCounts restored;
  EXPECT_EQ(restored.Load(file), 3u);
  EXPECT_EQ(restored.Statements(), counts.Statements());

  // Cut inside the last song: the whole ones come back.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
  PendingPlayCounts cut;
  EXPECT_EQ(cut.Load(file), 2u);
  // Another file of that name is no counts file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "ZRPLY1.0 and more bytes than a header";
  PendingPlayCounts other;
  EXPECT_EQ(other.Load(file), 0u);
  // Nothing waiting: the file goes.
  ASSERT_TRUE(PendingPlayCounts().Save(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(other.Load(file), 0u);
}

}  // namespace
