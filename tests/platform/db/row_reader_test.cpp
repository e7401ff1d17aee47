#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/row_reader.h"
#include "platform/db/sqlite.h"

using namespace zr::db;

namespace {

class RowReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(connection_.OpenMemory());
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
  Exec("INSERT INTO Song VALUES ('000001', '月亮', 7, 2.5, x'0102'), "
       "('x', NULL, 4294967296, NULL, NULL), (NULL, 'b', '12abc', 'fast', NULL)");
  RowReader rows(connection_, u"select * from Song order by rowid");
  ASSERT_TRUE(rows.IsOpen());
  EXPECT_EQ(rows.FindField(u"songid"), 0);
  EXPECT_EQ(rows.FindField(u"PIC"), 4);
  EXPECT_EQ(rows.FindField(u"Missing"), -1);
  const int hit = rows.FindField(u"Hit"), speed = rows.FindField(u"Speed"), name = rows.FindField(u"Name");

  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Text(0), "000001");
  EXPECT_EQ(rows.Text(name), "月亮");
  EXPECT_EQ(rows.Value(name).Text(), u"月亮");
  EXPECT_EQ(rows.Value(hit).Type(), kVtI4);
  EXPECT_EQ(rows.Value(speed).Type(), kVtR8);
  EXPECT_EQ(rows.Value(4).Type(), kVtArray | kVtUi1);
  EXPECT_EQ(rows.Text(99), "");
  EXPECT_EQ(rows.Value(-1).Type(), kVtNull);

  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Value(hit).Type(), kVtI8);  // does not fit 32 bits
  EXPECT_EQ(rows.Value(name).Type(), kVtNull);
  EXPECT_EQ(rows.Text(name), "");

  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Value(hit).Type(), kVtBstr);  // text in an integer column stays text
  EXPECT_EQ(rows.Value(speed).Text(), u"fast");

  EXPECT_FALSE(rows.Next());
  EXPECT_EQ(rows.LastError(), "");
  EXPECT_EQ(rows.Value(0).Type(), kVtNull);  // past the end
  EXPECT_FALSE(rows.Next());
}

TEST_F(RowReaderTest, StatementsThatDoNotRunSayWhy) {
  RowReader bad(connection_, u"select * from Nowhere");
  EXPECT_FALSE(bad.IsOpen());
  EXPECT_FALSE(bad.Next());
  EXPECT_NE(bad.LastError().find("Nowhere"), std::string::npos) << bad.LastError();

  Connection closed;
  RowReader none(closed, u"select 1");
  EXPECT_FALSE(none.IsOpen());
  EXPECT_FALSE(none.LastError().empty());
}

}  // namespace
