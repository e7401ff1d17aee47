/*
 * Exercises CAdoRecordset and CAdoConnection against a password-keyed database file that the
 * fixture creates fresh for each test, holding a three-row Song table and an empty Setup table.
 * Tests drive the fixture's long-lived recordset_ through opening by query or by table name,
 * walking rows, reading fields by name and by index, adding, updating and deleting rows, and
 * reading binary values whole or in chunks. The Run and Names helpers open short-lived recordsets
 * on the same connection to set up or check rows. Calls report success as 1 and failure as 0, and
 * many tests also check what a failed call leaves in its output argument.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "platform/db/connection.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

// The semicolon and the single quote both need quoting inside a connection string, which the
// expected text in OpensOnlyWithTheRightPassword checks.
constexpr char kPassword[] = "k4r40ke;'pw";

// A password-protected database file with a small song table and a settings table.
class AdoDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test's name, so concurrent runs and separate
    // tests never share a database file; anything left there is removed first.
    folder_ = fs::temp_directory_path() /
              ("zr_ado_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "Tarvo.dat";
    // The file is created keyed with kPassword and then opened with the same password, so every
    // test starts on an open connection.
    ASSERT_TRUE(db::Connection::CreateFile(file_, kPassword));
    ASSERT_EQ(connection_.OpenAccess(Path(), kPassword), 1);
    recordset_.SetConnection(&connection_);
    // Seven columns, which GetFieldCount reports later; COLLATE NOCASE lets SongID, Name and Key
    // match regardless of case.
    Run(u"CREATE TABLE Song (ID INTEGER PRIMARY KEY AUTOINCREMENT, SongID TEXT COLLATE NOCASE, "
        u"Name TEXT COLLATE NOCASE, DBCount INTEGER, Flag SMALLINT, DTDB DATETIME, Speed DOUBLE)");
    Run(u"CREATE TABLE Setup (Key TEXT COLLATE NOCASE, Value BLOB)");
    Run(u"INSERT INTO Song (SongID, Name, DBCount) VALUES ('100001', '月亮代表我的心', 5)");
    // The doubled quote is SQL for one quote, so the stored name is It's you.
    Run(u"INSERT INTO Song (SongID, Name, DBCount) VALUES ('100002', 'It''s you', 7)");
    Run(u"INSERT INTO Song (SongID, Name, DBCount) VALUES ('100003', 'Third', 9)");
  }
  void TearDown() override {
    // The recordset is released before the connection it uses, then the folder goes.
    recordset_.Release();
    connection_.Release();
    fs::remove_all(folder_);
  }
  std::u16string Path() const { return text::Utf8ToUtf16(file_.string()); }
  // For statements that return no rows: Open must succeed, and the recordset must not stay open
  // afterwards.
  void Run(std::u16string_view sql) {
    CAdoRecordset rs;
    rs.SetConnection(&connection_);
    ASSERT_EQ(rs.Open(sql), 1) << text::Utf16ToUtf8(sql) << ": " << rs.Object()->LastError();
    EXPECT_EQ(rs.IsOpen(), 0);
  }
  // Collects the Name column of every row in order; a query that fails to open yields an empty
  // list rather than a test failure.
  std::vector<std::u16string> Names(std::u16string_view sql) {
    CAdoRecordset rs;
    rs.SetConnection(&connection_);
    std::vector<std::u16string> names;
    if (!rs.Open(sql)) return names;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::u16string name;
      rs.GetText(u"Name", name);
      names.push_back(name);
    }
    return names;
  }

  fs::path folder_;
  fs::path file_;
  CAdoConnection connection_;
  CAdoRecordset recordset_;
};

TEST_F(AdoDatabaseTest, OpensOnlyWithTheRightPassword) {
  // The password is wrapped in double quotes because it holds ; and '.
  EXPECT_EQ(connection_.ConnectionText(),
            u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + Path() +
                u"; Jet OLEDB:Database Password=\"k4r40ke;'pw\";");
  connection_.Close();
  CAdoConnection wrong;
  // A prefix of the right password is refused and leaves the connection closed.
  EXPECT_EQ(wrong.OpenAccess(Path(), "k4r40ke"), 0);
  EXPECT_EQ(wrong.IsOpen(), 0);
  EXPECT_EQ(wrong.OpenAccess(Path(), ""), 0);
  // After a failed open the text keeps only provider and data source, without the password part.
  EXPECT_EQ(wrong.ConnectionText(), u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + Path());
  EXPECT_EQ(wrong.OpenAccess(Path() + u".missing", kPassword), 0);
  // The file on disk is not readable as plain SQLite.
  std::ifstream in(file_, std::ios::binary);
  std::array<char, 16> head{};
  in.read(head.data(), head.size());
  // Only the first 15 of the 16 bytes read are compared, the length of the plain header text.
  EXPECT_NE(std::string(head.data(), 15), "SQLite format 3");

  CAdoConnection right;
  ASSERT_EQ(right.OpenAccess(Path(), kPassword), 1);
  // An empty string reopens with the last one.
  right.Close();
  // Open with no argument reconnects with the text the last successful OpenAccess built.
  EXPECT_EQ(right.Open(), 1);
  CAdoRecordset rs;
  rs.SetConnection(&right);
  ASSERT_EQ(rs.Open(u"select count(*) as n from Song"), 1);
  std::int32_t n = 0;
  EXPECT_EQ(rs.GetLong(u"n", n), 1);
  EXPECT_EQ(n, 3);
}

TEST_F(AdoDatabaseTest, FindsTheFileWhenTheNameDiffersInCase) {
  CAdoConnection other;
  const std::u16string folder = text::Utf8ToUtf16(folder_.string());
  // The file was created as Tarvo.dat; the upper-case name still finds it, but a name with another
  // suffix does not.
  EXPECT_EQ(other.OpenAccess(folder + u"/TARVO.DAT", kPassword), 1);
  EXPECT_EQ(other.OpenAccess(folder + u"/tarvo.dat.old", kPassword), 0);
}

TEST_F(AdoDatabaseTest, WalksAQueryAndATable) {
  // Ordering by SongID gives the insertion order of the three rows.
  EXPECT_EQ(Names(u"select * from Song order by SongID"),
            (std::vector<std::u16string>{u"月亮代表我的心", u"It's you", u"Third"}));
  ASSERT_EQ(recordset_.Open(u"Song", db::kCmdTable), 1);
  EXPECT_EQ(recordset_.GetRecordCount(), 3);
  EXPECT_EQ(recordset_.GetFieldCount(), 7);
  std::u16string text;
  // Columns count from 0 in creation order, so index 2 is Name.
  EXPECT_EQ(recordset_.GetTextAt(2, text), 1);
  EXPECT_EQ(text, u"月亮代表我的心");
  EXPECT_EQ(recordset_.GetTextAt(-1, text), 0);
  // Index 7 is one past the last of the seven columns; both failures leave text as it was.
  EXPECT_EQ(recordset_.GetTextAt(7, text), 0);
  EXPECT_EQ(text, u"月亮代表我的心");
  std::int32_t count = -5;
  EXPECT_EQ(recordset_.GetLong(u"dbcount", count), 1);  // names match without case
  EXPECT_EQ(count, 5);
  EXPECT_EQ(recordset_.GetLong(u"NoSuchField", count), 0);
  // Unlike the text getters, a failed GetLong zeroes its output.
  EXPECT_EQ(count, 0);
  std::array<char16_t, 4> cut{};
  EXPECT_EQ(recordset_.GetTextTo(u"Name", cut), 1);
  // Four slots hold three characters and the terminator; the cut still counts as success.
  EXPECT_EQ(std::u16string(cut.data()), u"月亮代");
  ASSERT_EQ(recordset_.Move(2, db::Variant::I4(1)), 1);
  // The move ends on the third row, whose Name is Third.
  EXPECT_EQ(recordset_.GetAbsolutePosition(), 3);
  recordset_.GetText(u"Name", text);
  EXPECT_EQ(text, u"Third");
  EXPECT_EQ(recordset_.MoveNext(), 1);
  // Stepping off the last row succeeds and sets EOF; stepping again fails.
  EXPECT_NE(recordset_.IsEOF(), 0);
  EXPECT_EQ(recordset_.GetText(u"Name", text), 0);  // at the end: silent failure
  EXPECT_EQ(recordset_.MoveNext(), 0);
  // An empty source reruns the last one; a fresh recordset has none.
  EXPECT_EQ(recordset_.Open(u"", db::kCmdTable), 1);
  // Reopening the last source starts again at the first row.
  EXPECT_EQ(recordset_.GetAbsolutePosition(), 1);
  CAdoRecordset fresh;
  fresh.SetConnection(&connection_);
  EXPECT_EQ(fresh.Open(u""), 0);
}

TEST_F(AdoDatabaseTest, AddsUpdatesAndDeletesRows) {
  // An empty result is opened only to have a cursor to add to; SqlQuote wraps the value as a
  // literal.
  ASSERT_EQ(recordset_.Open(u"select * from Song where SongID=" + SqlQuote(u"none")), 1);
  EXPECT_NE(recordset_.IsEOF(), 0);
  ASSERT_EQ(recordset_.AddNew(), 1);
  EXPECT_EQ(recordset_.GetEditMode(), db::kEditAdd);
  EXPECT_EQ(recordset_.PutString(u"SongID", u"900000"), 1);
  EXPECT_EQ(recordset_.PutText(u"Name", u"新歌"), 1);
  EXPECT_EQ(recordset_.PutLong(u"DBCount", 12), 1);
  EXPECT_EQ(recordset_.PutDate(u"DTDB", db::DateTime::FromParts({2006, 11, 7, 9, 5, 3})), 1);
  EXPECT_EQ(recordset_.PutLong(u"Missing", 1), 0);
  // DBCount is an integer column, so text that is no number is refused and the value put before
  // stays.
  EXPECT_EQ(recordset_.PutString(u"DBCount", u"many"), 0);  // not a number
  ASSERT_EQ(recordset_.Update(), 1);
  EXPECT_EQ(recordset_.GetEditMode(), db::kEditNone);
  std::int32_t id = 0;
  // IDs 1 to 3 belong to the fixture's rows, so the new row gets 4.
  EXPECT_EQ(recordset_.GetLong(u"ID", id), 1);  // the autonumber reads back
  EXPECT_EQ(id, 4);
  std::u16string text;
  recordset_.GetText(u"DTDB", text);
  // Dates read back as text in year-month-day hour:minute:second form with zero padding.
  EXPECT_EQ(text, u"2006-11-07 09:05:03");
  recordset_.Close();

  ASSERT_EQ(recordset_.Open(u"select SongID, Name, DBCount from Song where ID=4"), 1);
  recordset_.GetText(u"Name", text);
  EXPECT_EQ(text, u"新歌");
  EXPECT_EQ(recordset_.PutString(u"Name", u"改名"), 1);
  EXPECT_EQ(recordset_.PutLong(u"DBCount", 13), 1);
  EXPECT_EQ(recordset_.PutString(u"SongID", u""), 1);  // empty text: NULL, not ''
  ASSERT_EQ(recordset_.Update(), 1);
  recordset_.Close();
  EXPECT_EQ(Names(u"select Name from Song where DBCount=13"), std::vector<std::u16string>{u"改名"});
  // Exactly one row has a NULL SongID: the one just emptied.
  EXPECT_EQ(Names(u"select Name from Song where SongID is null").size(), 1u);

  ASSERT_EQ(recordset_.Open(u"select * from Song order by ID"), 1);
  ASSERT_EQ(recordset_.MoveNext(), 1);
  // Deletes the second row, It's you; the cursor stays on it.
  ASSERT_EQ(recordset_.Delete(1), 1);
  EXPECT_EQ(recordset_.GetText(u"Name", text), 0);  // the deleted row stays current, unreadable
  // Four rows less the deleted one.
  EXPECT_EQ(recordset_.GetRecordCount(), 3);
  ASSERT_EQ(recordset_.MoveNext(), 1);
  recordset_.GetText(u"Name", text);
  EXPECT_EQ(text, u"Third");
  EXPECT_EQ(Names(u"select Name from Song order by ID"),
            (std::vector<std::u16string>{u"月亮代表我的心", u"Third", u"改名"}));
}

TEST_F(AdoDatabaseTest, ReopeningDropsAPendingAddAndFailedUpdatesLeaveNoEdit) {
  ASSERT_EQ(recordset_.Open(u"Song", db::kCmdTable), 1);
  ASSERT_EQ(recordset_.AddNew(), 1);
  recordset_.PutString(u"Name", u"never stored");
  // Reopening while a new row is pending discards it instead of storing it.
  ASSERT_EQ(recordset_.Open(u"Song", db::kCmdTable), 1);
  EXPECT_EQ(recordset_.GetRecordCount(), 3);
  EXPECT_TRUE(Names(u"select Name from Song where Name='never stored'").empty());

  Run(u"CREATE TABLE Strict (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL)");
  ASSERT_EQ(recordset_.Open(u"Strict", db::kCmdTable), 1);
  ASSERT_EQ(recordset_.AddNew(), 1);
  recordset_.PutString(u"Name", u"");  // NULL into a NOT NULL column
  // The NOT NULL constraint fails the update; the edit is dropped and no row was stored.
  EXPECT_EQ(recordset_.Update(), 0);
  EXPECT_EQ(recordset_.GetEditMode(), db::kEditNone);
  EXPECT_EQ(recordset_.GetRecordCount(), 0);
}

TEST_F(AdoDatabaseTest, ReadOnlyResultsRefuseEdits) {
  // Joins, groups and expressions have no single row behind them; neither does a read-only lock.
  for (const char16_t* sql : {u"select count(*) as n from Song", u"select distinct Name from Song",
                              u"select Name from Song group by Name", u"select a.Name from Song a, Setup b",
                              u"select Name, DBCount + 1 as Next from Song"}) {
    ASSERT_EQ(recordset_.Open(sql), 1) << text::Utf16ToUtf8(sql);
    // None of these results maps to one table row, so adding is refused.
    EXPECT_EQ(recordset_.AddNew(), 0) << text::Utf16ToUtf8(sql);
  }
  // Opened static and read-only, the same table refuses edits and deletes.
  ASSERT_EQ(recordset_.Open(u"select * from Song", db::kCmdText, db::kOpenStatic, db::kLockReadOnly), 1);
  EXPECT_EQ(recordset_.PutString(u"Name", u"x"), 0);
  EXPECT_EQ(recordset_.Delete(1), 0);
}

TEST_F(AdoDatabaseTest, RunsOneStatementPerCall) {
  // Two statements in one call are refused as a whole, so nothing is deleted.
  EXPECT_EQ(recordset_.Open(u"select * from Song; delete from Song"), 0);
  // A trailing comment is not a second statement; the update runs on all three rows and leaves
  // nothing open.
  EXPECT_EQ(recordset_.Open(u"update Song set DBCount=0; -- reset"), 1);
  EXPECT_EQ(recordset_.IsOpen(), 0);
  EXPECT_EQ(Names(u"select Name from Song where DBCount=0").size(), 3u);
  EXPECT_EQ(recordset_.Open(u"select * from NoSuchTable"), 0);
  EXPECT_EQ(recordset_.Open(u"   "), 0);
  // A quoted value cannot end the statement early.
  const std::u16string hostile = u"x'; delete from Song; --";
  // SqlQuote doubles the inner quote, so the whole text stays one literal that no row matches, and
  // all three rows remain.
  ASSERT_EQ(recordset_.Open(u"select * from Song where Name=" + SqlQuote(hostile)), 1);
  EXPECT_NE(recordset_.IsEOF(), 0);
  EXPECT_EQ(Names(u"select Name from Song").size(), 3u);
}

TEST_F(AdoDatabaseTest, StoresAndReadsBinaryValuesInChunks) {
  std::vector<std::uint8_t> settings(1548);
  // Bytes 7, 8, 9 and on, wrapping after 255 since the element type is 8 bits.
  std::iota(settings.begin(), settings.end(), std::uint8_t{7});
  ASSERT_EQ(recordset_.Open(u"Setup", db::kCmdTable), 1);
  ASSERT_EQ(recordset_.AddNew(), 1);
  recordset_.PutText(u"Key", u"other");
  // Key is a text column without the long attribute, so binary data is refused there.
  EXPECT_EQ(recordset_.PutBinary(u"Key", settings), 0);  // not a long field
  EXPECT_EQ(recordset_.PutBinary(u"Nope", settings), 0);
  ASSERT_EQ(recordset_.PutBinary(u"Value", settings), 1);
  ASSERT_EQ(recordset_.Update(), 1);
  recordset_.Close();

  // Stored as other, found as OTHER through the column's NOCASE collation.
  ASSERT_EQ(recordset_.Open(u"select * from Setup where Key=" + SqlQuote(u"OTHER")), 1);
  EXPECT_EQ(recordset_.GetFieldAttributes(u"Value") & db::kFldLong, db::kFldLong);
  EXPECT_EQ(recordset_.GetFieldAttributes(u"Key") & db::kFldLong, 0);
  ASSERT_EQ(recordset_.GetFieldActualSize(u"Value"), 1548);
  std::vector<std::uint8_t> back(1548);
  ASSERT_EQ(recordset_.GetBinary(u"Value", back), 1);
  EXPECT_EQ(back, settings);
  // Again from the start, and into a smaller buffer (cut, still a success).
  std::vector<std::uint8_t> head(1020, 0);
  ASSERT_EQ(recordset_.GetBinary(u"Value", head), 1);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), settings.begin()));
  EXPECT_EQ(recordset_.GetBinary(u"Key", back), 0);

  // The chunks themselves: fifteen of 100 bytes, one of 48, then nothing.
  auto field = recordset_.GetField(u"Value");
  ASSERT_TRUE(field);
  std::vector<std::size_t> sizes;
  // Each GetChunk continues where the last ended, and the walk stops once no byte array comes
  // back: 1548 bytes make fifteen chunks of 100 plus one of 48.
  for (auto chunk = field->GetChunk(100); chunk && chunk->IsByteArray(); chunk = field->GetChunk(100)) {
    sizes.push_back(chunk->Bytes().size());
  }
  // Sixteen chunks in all shows the walk began at the first byte, despite the GetBinary reads
  // before it.
  EXPECT_EQ(sizes.size(), 16u);
  EXPECT_EQ(sizes.back(), 48u);

  // A file's whole content, and a file that is not there.
  const fs::path picture = folder_ / "back.bmp";
  std::ofstream(picture, std::ios::binary).write("BM\0\x01", 4);
  // The four bytes written above replace the stored value; the missing file fails and leaves that
  // value for Update.
  ASSERT_EQ(recordset_.PutFile(u"Value", picture), 1);
  EXPECT_EQ(recordset_.PutFile(u"Value", folder_ / "none.bmp"), 0);
  ASSERT_EQ(recordset_.Update(), 1);
  EXPECT_EQ(recordset_.GetFieldActualSize(u"Value"), 4);
}

TEST_F(AdoDatabaseTest, TextGettersPromptOnlyWhenClosed) {
  system::RecordingMessageBoxes boxes;
  std::u16string text = u"kept";
  std::array<char16_t, 8> buffer{u'k'};
  // The recordset was never opened, so each of the three text getters shows one message box and
  // fails, and text keeps its value.
  EXPECT_EQ(recordset_.GetText(u"Name", text), 0);
  EXPECT_EQ(recordset_.GetTextAt(0, text), 0);
  EXPECT_EQ(recordset_.GetTextTo(u"Name", buffer), 0);
  std::int32_t n = 9;
  EXPECT_EQ(recordset_.GetLong(u"Name", n), 0);  // no prompt from the others
  EXPECT_EQ(n, 0);
  EXPECT_EQ(text, u"kept");
  ASSERT_EQ(boxes.Requests().size(), 3u);
  EXPECT_EQ(boxes.Requests()[0].text, u"数据库可能已经断开,\r\n请重新连接、然后重试.");
  EXPECT_EQ(boxes.Requests()[0].caption, u"提示");
  EXPECT_EQ(boxes.Requests()[0].style, static_cast<unsigned>(system::kMbIconInformation));
  ASSERT_EQ(recordset_.Open(u"select * from Song where 0"), 1);
  EXPECT_EQ(recordset_.GetText(u"Name", text), 0);
  // An open recordset with no rows fails quietly, without a further box.
  EXPECT_EQ(boxes.Requests().size(), 3u);
}

}  // namespace
