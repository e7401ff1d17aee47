/*
 * Tests StreamRows, which runs one statement on a Connection, hands each result row to a callback
 * as a StreamedRow, and returns whether the run succeeded, filling an error string when one is
 * given. SetUp seeds an in-memory Song table with four rows, and Rows joins each streamed row into
 * one string so a case compares with a plain list.
 */
#include "platform/db/row_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/sqlite.h"
#include "platform/system/text_codec.h"

using namespace zr::db;

namespace {

class RowStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(connection_.OpenMemory());
    ASSERT_EQ(sqlite3_exec(connection_.Handle(),
                           "CREATE TABLE Song (SongID TEXT, Name TEXT, Lang INTEGER);"
                           "INSERT INTO Song VALUES ('100001','月亮代表我的心',0),('100002',NULL,'7'),"
                           "(NULL,'Love',NULL),('100004','x','y');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  // Each row as "SongID|Name|Lang" (the integer as SQLite converts it), and what the call said.
  std::vector<std::string> Rows(std::u16string_view sql, bool* ok = nullptr, std::string* error = nullptr) {
    std::vector<std::string> rows;
    const bool streamed = StreamRows(
        connection_, sql,
        [&](const StreamedRow& row) {
          // StreamedRow columns count from 1 here: Text(1) is SongID, and index 9, past the three
          // columns, always gives an empty last part.
          rows.push_back(zr::text::Utf16ToUtf8(row.Text(1)) + "|" + zr::text::Utf16ToUtf8(row.Text(2)) + "|" +
                         std::to_string(row.Integer(3)) + "|" + zr::text::Utf16ToUtf8(row.Text(9)));
        },
        error);
    // ok is optional, so a caller that only wants the rows passes nothing.
    if (ok) *ok = streamed;
    return rows;
  }
  Connection connection_;
};

TEST_F(RowStreamTest, RowsComeInTheStatementsOrderWithNullsEmpty) {
  const struct {
    std::u16string sql;
    std::vector<std::string> rows;
  } cases[] = {
      {u"select * from Song", {"100001|月亮代表我的心|0|", "100002||7|", "|Love|0|", "100004|x|0|"}},
      {u"select * from Song order by SongID desc;", {"100004|x|0|", "100002||7|", "100001|月亮代表我的心|0|", "|Love|0|"}},
      {u"select * from Song where 0", {}},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(Rows(c.sql, &ok), c.rows) << zr::text::Utf16ToUtf8(c.sql);
    EXPECT_TRUE(ok);
  }
}

TEST_F(RowStreamTest, ABadStatementFailsAndSaysWhy) {
  // A missing table, a second statement and empty SQL each fail before any row reaches the
  // callback.
  for (const std::u16string sql : {u"select * from Nothing", u"select * from Song; delete from Song", u""}) {
    bool ok = true;
    std::string error;
    EXPECT_TRUE(Rows(sql, &ok, &error).empty()) << zr::text::Utf16ToUtf8(sql);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
  }
  bool ok = false;
  EXPECT_EQ(Rows(u"select count(*) from Song", &ok).size(), 1u) << "the table is untouched";
  // Once the connection is closed, streaming fails instead of yielding rows.
  connection_.Close();
  EXPECT_TRUE(Rows(u"select * from Song", &ok).empty());
  EXPECT_FALSE(ok);
}

}  // namespace
