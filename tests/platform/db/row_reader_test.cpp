/*
 * Tests RowReader, which runs one SQL statement on a Connection and steps through its rows with
 * Next, against an in-memory SQLite Song table. SetUp opens a database for each test and creates
 * the table, and Exec seeds rows through the connection's raw SQLite handle. The tests check that
 * values keep the type SQLite stored rather than the declared column type, and that indexes
 * outside the row read as empty, null or zero. They also check that SQL that fails to prepare, or
 * holds other than one statement, leaves the reader closed with an error and runs nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/row_reader.h"
#include "platform/db/sqlite.h"
#include "platform/system/text_codec.h"

using namespace zr::db;

namespace {

class RowReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(connection_.OpenMemory());
    // The declared types give the columns affinities, which the inserted rows test with values
    // that do and do not fit them.
    Exec("CREATE TABLE Song (SongID TEXT, Name TEXT, Hit INTEGER, Speed FLOAT, Pic BLOB)");
  }
  void Exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(connection_.Handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }

  Connection connection_;
};

// Each value comes in the type it is stored in, as a recordset gives a value its column's type does
// not fit; names are found without regard to ASCII case.
TEST_F(RowReaderTest, ValuesComeInTheirStoredTypes) {
  // SQLite keeps 4294967296 as an integer, while the INTEGER and FLOAT affinities cannot convert
  // '12abc' and 'fast', so those stay text.
  Exec("INSERT INTO Song VALUES ('000001', '月亮', 7, 2.5, x'0102'), "
       "('x', NULL, 4294967296, NULL, NULL), (NULL, 'b', '12abc', 'fast', NULL)");
  RowReader rows(connection_, u"select * from Song order by rowid");
  ASSERT_TRUE(rows.IsOpen());
  // A missing name gives -1.
  EXPECT_EQ(rows.FindField(u"songid"), 0);
  EXPECT_EQ(rows.FindField(u"PIC"), 4);
  EXPECT_EQ(rows.FindField(u"Missing"), -1);
  const int hit = rows.FindField(u"Hit"), speed = rows.FindField(u"Speed"), name = rows.FindField(u"Name");

  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Text(0), "000001");
  EXPECT_EQ(rows.Text(name), "月亮");
  EXPECT_EQ(rows.Value(name).Text(), u"月亮");
  // 7 fits 32 bits, so it comes as kVtI4, and a blob comes as an array of unsigned bytes.
  EXPECT_EQ(rows.Value(hit).Type(), kVtI4);
  EXPECT_EQ(rows.Value(speed).Type(), kVtR8);
  EXPECT_EQ(rows.Value(4).Type(), kVtArray | kVtUi1);
  // Past the five columns a read gives empty text, and -1 from a failed FindField gives null, so
  // neither needs a check first.
  EXPECT_EQ(rows.Text(99), "");
  EXPECT_EQ(rows.Value(-1).Type(), kVtNull);

  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Value(hit).Type(), kVtI8);  // does not fit 32 bits
  EXPECT_EQ(rows.Value(name).Type(), kVtNull);
  EXPECT_EQ(rows.Text(name), "");

  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Value(hit).Type(), kVtBstr);  // text in an integer column stays text
  EXPECT_EQ(rows.Value(speed).Text(), u"fast");

  // After the last row Next returns false with no error, later reads give null, and further calls
  // stay false.
  EXPECT_FALSE(rows.Next());
  EXPECT_EQ(rows.LastError(), "");
  EXPECT_EQ(rows.Value(0).Type(), kVtNull);  // past the end
  EXPECT_FALSE(rows.Next());
}

TEST_F(RowReaderTest, StatementsThatDoNotRunSayWhy) {
  // The table does not exist, so the statement fails to prepare and SQLite's message naming it
  // becomes LastError.
  RowReader bad(connection_, u"select * from Nowhere");
  EXPECT_FALSE(bad.IsOpen());
  EXPECT_FALSE(bad.Next());
  EXPECT_NE(bad.LastError().find("Nowhere"), std::string::npos) << bad.LastError();

  Connection closed;
  RowReader none(closed, u"select 1");
  EXPECT_FALSE(none.IsOpen());
  EXPECT_FALSE(none.LastError().empty());
}

// UTF-16 text and integers as SQLite converts them, in the statement's order, NULL as empty or 0.
TEST_F(RowReaderTest, Utf16TextAndIntegersComeInTheStatementsOrder) {
  // By integer affinity '7' is stored as 7, while 'y' stays text, which Integer then reads as 0.
  Exec("INSERT INTO Song (SongID, Name, Hit) VALUES ('100001','月亮代表我的心',0),('100002',NULL,'7'),"
       "(NULL,'Love',NULL),('100004','x','y')");
  const struct {
    std::u16string sql;
    std::vector<std::string> rows;
  } cases[] = {
      {u"select SongID, Name, Hit from Song", {"100001|月亮代表我的心|0|", "100002||7|", "|Love|0|", "100004|x|0|"}},
      {u"select SongID, Name, Hit from Song order by SongID desc;",
       {"100004|x|0|", "100002||7|", "100001|月亮代表我的心|0|", "|Love|0|"}},
      {u"select * from Song where 0", {}},
  };
  for (const auto& c : cases) {
    RowReader rows(connection_, c.sql);
    ASSERT_TRUE(rows.IsOpen()) << zr::text::Utf16ToUtf8(c.sql);
    std::vector<std::string> got;
    while (rows.Next()) {
      // Index 9 is past the three columns, so the last part is always empty and each expected
      // string ends in "|".
      got.push_back(zr::text::Utf16ToUtf8(rows.Text16(0)) + "|" + zr::text::Utf16ToUtf8(rows.Text16(1)) + "|" +
                    std::to_string(rows.Integer(2)) + "|" + zr::text::Utf16ToUtf8(rows.Text16(9)));
    }
    EXPECT_EQ(got, c.rows) << zr::text::Utf16ToUtf8(c.sql);
    EXPECT_EQ(rows.LastError(), "");
  }
}

// A list's query runs one statement or none: a second one after it is refused before anything runs.
TEST_F(RowReaderTest, OnlyOneStatementRuns) {
  Exec("INSERT INTO Song (SongID) VALUES ('1')");
  // The first string holds two statements and the other two hold none.
  for (const std::u16string sql : {u"select * from Song; delete from Song", u"", u" ;"}) {
    RowReader rows(connection_, sql);
    EXPECT_FALSE(rows.IsOpen()) << zr::text::Utf16ToUtf8(sql);
    EXPECT_FALSE(rows.Next());
    EXPECT_FALSE(rows.LastError().empty()) << zr::text::Utf16ToUtf8(sql);
  }
  RowReader count(connection_, u"select count(*) from Song");
  ASSERT_TRUE(count.Next());
  EXPECT_EQ(count.Integer(0), 1) << "the table is untouched";
}

}  // namespace
