/*
 * Checks that SqlQuote wraps wide and narrow text in single quotes and doubles any quote inside
 * it. It also checks that RewriteJetSql turns Jet's left/right calls and #date# literals into
 * SQLite text, and leaves alone what both engines read alike. Where SQLite would run a construct
 * with another meaning, RewriteJetSql must refuse it, return no SQL, and name that construct in
 * its error. The last test runs rewritten conditions on an in-memory SQLite table to confirm they
 * give Jet's results.
 */
#include <gtest/gtest.h>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/system/text_codec.h"
#include "shared/db/sql_text.h"

using namespace zr;

namespace {

TEST(SqlQuote, DoublesSingleQuotesInsideTheLiteral) {
  EXPECT_EQ(SqlQuote(u"It's"), u"'It''s'");
  EXPECT_EQ(SqlQuote(u""), u"''");
  EXPECT_EQ(SqlQuote(u"''"), u"''''''");
  // The std::string_view overload quotes narrow bytes and returns a narrow string.
  EXPECT_EQ(SqlQuote(std::string_view("a'b")), "'a''b'");
  // GBK trail bytes never look like a quote, so narrow text quotes the same way.
  const std::string gbk = text::Utf16ToGbk(u"歌'手");
  // The quoted GBK bytes are decoded back to UTF-16 so both sides compare as characters.
  EXPECT_EQ(text::GbkToUtf16(SqlQuote(std::string_view(gbk))), u"'歌''手'");
}

TEST(RewriteJetSql, TurnsJetFormsIntoSqlite) {
  const struct {
    const char16_t* jet;
    // right(x,n) becomes substr from max(length-n+1,1), so a count past the length starts at 1:
    // right('abcdef',10) gives max(6-10+1,1)=1, the whole text. A PM time adds 12 hours: 9:05:03
    // PM becomes 21:05:03.
    const char16_t* sqlite;
  } cases[] = {
      {u"left(Name,2)='ab'", u"(substr(Name,1,2) COLLATE NOCASE)='ab'"},
      {u"RIGHT( SongID , 1 ) = '5'",
       u"(substr( SongID ,max(length( SongID )-( 1 )+1,1)) COLLATE NOCASE) = '5'"},
      {u"left(right(PY,3),1)",
       u"(substr((substr(PY,max(length(PY)-(3)+1,1)) COLLATE NOCASE),1,1) COLLATE NOCASE)"},
      {u"left(Name, len(x, y))", u"(substr(Name,1, len(x, y)) COLLATE NOCASE)"},
      {u"DTDB > #2006-11-07#", u"DTDB > '2006-11-07 00:00:00'"},
      {u"DTDB < #11/7/2006 9:05:03 PM#", u"DTDB < '2006-11-07 21:05:03'"},
      {u"LastDB < Now()", u"LastDB < Now()"},
      // Left alone: literals, quoted names, joins, a function of another arity, a bad date.
      {u"Name = 'left(a,1)' and [left(x,2)] = 1", u"Name = 'left(a,1)' and [left(x,2)] = 1"},
      {u"a left join b on a.x = b.x", u"a left join b on a.x = b.x"},
      {u"left(Name)", u"left(Name)"},
      {u"x = #not a date#", u"x = #not a date#"},
      {u"Name like '#1#'", u"Name like '#1#'"},
      // Look-alikes of the refused constructs that mean the same in both.
      {u"Name = 'Tom & Jerry' or [True] = 1", u"Name = 'Tom & Jerry' or [True] = 1"},
      {u"DBCount - 7 > Hit", u"DBCount - 7 > Hit"},
  };
  for (const auto& c : cases) {
    const JetRewrite rewritten = RewriteJetSql(c.jet);
    // A JetRewrite tests true on success; on failure its error text is printed.
    EXPECT_TRUE(rewritten) << text::Utf16ToUtf8(rewritten.error);
    EXPECT_EQ(rewritten.sql, c.sqlite) << text::Utf16ToUtf8(c.jet);
  }
}

// Refused are & concatenation, True/False literals, and arithmetic on Now(), Date() or a date
// literal. The error must quote the construct as written, spaces included.
TEST(RewriteJetSql, RefusesWhatSqliteWouldRunWithAnotherMeaning) {
  const struct {
    const char16_t* jet;
    const char* named;  // the construct the error must name
  } cases[] = {
      {u"Name & 'x' = 'abx'", "&"},
      {u"Ok = True", "True"},
      {u"Ok=false and Hit>0", "false"},
      {u"LastDB > Now()-7", "Now()-7"},
      {u"LastDB > Now ( ) - 7", "Now ( ) - 7"},
      {u"LastDB > 7 + Now()", "7 + Now()"},
      {u"DTDB < #11/7/2006# + 30", "#11/7/2006# + 30"},
      {u"LastDB < Date()-1", "Date()-1"},
  };
  for (const auto& c : cases) {
    const JetRewrite rewritten = RewriteJetSql(c.jet);
    EXPECT_FALSE(rewritten) << text::Utf16ToUtf8(c.jet);
    // A refusal leaves sql empty, so no half-rewritten condition can be run.
    EXPECT_TRUE(rewritten.sql.empty());
    EXPECT_NE(text::Utf16ToUtf8(rewritten.error).find(c.named), std::string::npos)
        << text::Utf16ToUtf8(rewritten.error);
  }
}

// Each rewritten condition is selected as a column over the one row, so its value can be read back
// and compared with Jet's.
TEST(RewriteJetSql, RewrittenConditionsRunWithJetResults) {
  db::Connection connection;
  ASSERT_TRUE(connection.OpenMemory());
  db::Recordset rs;
  ASSERT_TRUE(rs.Open(connection, u"create table S (Name TEXT COLLATE NOCASE, DTDB DATETIME)", db::kCmdText,
                      db::kOpenStatic, db::kLockOptimistic));
  // The single row has Name 'abcdef', which every case below reads.
  ASSERT_TRUE(rs.Open(connection, u"insert into S values ('abcdef', '2006-11-08 10:00:00')", db::kCmdText, db::kOpenStatic, db::kLockOptimistic));
  const struct {
    const char16_t* condition;
    std::u16string value;
  } cases[] = {
      {u"left(Name,2)", u"ab"},      {u"right(Name,2)", u"ef"},  {u"right(Name,0)", u""},
      {u"right(Name,10)", u"abcdef"}, {u"left(Name,0)", u""},    {u"left(Name,99)", u"abcdef"},
      // Jet compares the parts without case, as it compares the column.
      {u"left(Name,2)='AB'", u"1"},  {u"right(Name,3)='DEF'", u"1"}, {u"left(Name,2)='AC'", u"0"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(rs.Open(connection, u"select " + RewriteJetSql(c.condition).sql + u" from S", db::kCmdText,
                        db::kOpenStatic, db::kLockReadOnly))
        << rs.LastError();
    // Substring results come back as text; comparisons come back as integers, which are turned
    // into "1" or "0" text to match the expected value.
    EXPECT_EQ(rs.Value(0)->Type() == db::kVtBstr ? rs.Value(0)->Text()
                                                 : text::Utf8ToUtf16(std::to_string(rs.Value(0)->Integer())),
              c.value)
        << text::Utf16ToUtf8(c.condition);
  }
  // The row's 2006-11-08 10:00 lies after the 11/8/2006 midnight literal and before now, so
  // exactly one row matches.
  ASSERT_TRUE(rs.Open(connection, u"select * from S where " + RewriteJetSql(u"DTDB > #11/8/2006# and DTDB < Now()").sql,
                      db::kCmdText, db::kOpenStatic, db::kLockReadOnly));
  EXPECT_FALSE(rs.IsEof());
}

}  // namespace
