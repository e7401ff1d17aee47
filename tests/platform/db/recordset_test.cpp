/*
 * Exercises Recordset over an in-memory SQLite connection: each fixture test starts from a
 * five-row Song table and opens recordsets through the fixture's Open. The tests check field types
 * taken from declared column types, conversion or refusal on write, moves by bookmark and
 * position, pending edits, chunked byte values, record bindings, and behaviour once the connection
 * is closed or read-only. Standalone tests then check pinyin ordering against the lists' collator,
 * a large table read back row by row, connection-string parsing, and a WAL-mode file shared by two
 * connections.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/field.h"
#include "platform/db/record_binding.h"
#include "platform/db/recordset.h"
#include "platform/db/sqlite.h"
#include "platform/system/text_codec.h"
#include "platform/system/text_collation.h"

namespace fs = std::filesystem;
using namespace zr::db;

namespace {

class RecordsetTest : public ::testing::Test {
 protected:
  // Rows get IDs 1 to 5, SongID '100001' to '100005' (six characters), Name 'Song i' and Hit i *
  // 10. Every other column starts NULL.
  void SetUp() override {
    ASSERT_TRUE(connection_.OpenMemory());
    Exec("CREATE TABLE Song (ID INTEGER PRIMARY KEY, SongID TEXT, Name TEXT, Hit INTEGER, "
         "Lang SMALLINT, Ok BIT, Price CURRENCY, Speed FLOAT, Small REAL, DTDB DATETIME, Pic BLOB)");
    for (int i = 1; i <= 5; ++i) {
      Exec("INSERT INTO Song (SongID, Name, Hit) VALUES ('10000" + std::to_string(i) + "', 'Song " +
           std::to_string(i) + "', " + std::to_string(i * 10) + ")");
    }
  }
  // Runs SQL straight through sqlite3 on the connection's handle, without going through Recordset.
  void Exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(connection_.Handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // The default is a static cursor with optimistic locking, the combination the editing tests rely
  // on.
  bool Open(Recordset& rs, std::u16string_view sql, int cursor = kOpenStatic, int lock = kLockOptimistic) {
    return rs.Open(connection_, sql, kCmdText, cursor, lock);
  }
  std::u16string Name(Recordset& rs) {
    auto v = rs.Value(rs.FindField(u"Name"));
    return v ? v->Text() : u"<none>";
  }

  Connection connection_;
};

TEST_F(RecordsetTest, FieldTypesFollowTheDeclaredColumnTypes) {
  Exec("UPDATE Song SET Lang=2, Ok=1, Price=12.5, Speed=0.25, Small=1.5, DTDB='2006-11-07 09:05:03', "
       "Pic=x'0102' WHERE ID=1");
  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select * from Song where ID=1"));
  const struct {
    const char16_t* field;
    std::uint16_t type;
  } cases[] = {{u"ID", kVtI4},     {u"SongID", kVtBstr}, {u"Hit", kVtI4},  {u"Lang", kVtI2},
               {u"Ok", kVtBool},   {u"Price", kVtCy},    {u"Speed", kVtR8}, {u"Small", kVtR4},
               {u"DTDB", kVtDate}, {u"Pic", kVtByteArray}};
  for (const auto& c : cases) {
    const int index = rs.FindField(c.field);
    ASSERT_GE(index, 0);
    EXPECT_EQ(rs.Info(index)->type, c.type) << zr::text::Utf16ToUtf8(c.field);
    EXPECT_EQ(rs.Value(index)->Type(), c.type) << zr::text::Utf16ToUtf8(c.field);
  }
  // Currency is held scaled by 10000, so 12.5 reads back as 125000.
  EXPECT_EQ(rs.Value(rs.FindField(u"Price"))->Integer(), 125000);
  // A true BIT reads as -1.
  EXPECT_EQ(rs.Value(rs.FindField(u"Ok"))->Integer(), -1);
  EXPECT_EQ(rs.ActualSize(rs.FindField(u"Pic")), 2);
  EXPECT_EQ(rs.ActualSize(rs.FindField(u"SongID")), 12);  // six UTF-16 units
  EXPECT_TRUE(rs.Info(rs.FindField(u"Pic"))->attributes & kFldLong);
  EXPECT_FALSE(rs.Info(rs.FindField(u"Name"))->attributes & kFldLong);
  EXPECT_TRUE(rs.Info(rs.FindField(u"Name"))->attributes & kFldUpdatable);
  // A declared type mapping that callers rely on when they create tables.
  EXPECT_EQ(FieldTypeFromDeclared("TEXT(50) COLLATE NOCASE"), kVtBstr);
  EXPECT_EQ(FieldTypeFromDeclared("LONGBINARY"), kVtByteArray);
  EXPECT_EQ(FieldTypeFromDeclared("DOUBLE"), kVtR8);
  EXPECT_EQ(FieldTypeFromDeclared("TINYINT"), kVtUi1);
  EXPECT_EQ(FieldTypeFromDeclared(""), kVtEmpty);
}

TEST_F(RecordsetTest, WritesConvertToTheFieldTypeOrAreRefused) {
  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select * from Song where ID=1"));
  const auto index = [&](const char16_t* name) { return rs.FindField(name); };
  // Text with surrounding spaces still converts to an integer, but "12abc" is refused.
  EXPECT_TRUE(rs.SetValue(index(u"Hit"), Variant::Text(u" 42 ")));
  EXPECT_TRUE(rs.SetValue(index(u"Lang"), Variant::R8(2.5)));  // rounds to even
  // 70000 is outside the SMALLINT range, so the write is refused.
  EXPECT_FALSE(rs.SetValue(index(u"Lang"), Variant::I4(70000)));
  EXPECT_FALSE(rs.SetValue(index(u"Hit"), Variant::Text(u"12abc")));
  EXPECT_FALSE(rs.SetValue(index(u"Pic"), Variant::Text(u"not bytes")));
  EXPECT_TRUE(rs.SetValue(index(u"Name"), Variant::I4(7)));
  // The PM time is stored as 21:05:03, as the date check after Update shows.
  EXPECT_TRUE(rs.SetValue(index(u"DTDB"), Variant::Text(u"11/7/2006 9:05:03 PM")));
  EXPECT_FALSE(rs.SetValue(index(u"DTDB"), Variant::Text(u"2006-02-30")));
  // 1.23456 times 10000 gives 12345.6, which is stored as 12346.
  EXPECT_TRUE(rs.SetValue(index(u"Price"), Variant::Text(u"1.23456")));
  EXPECT_EQ(rs.EditMode(), kEditInProgress);
  ASSERT_TRUE(rs.Update());
  EXPECT_EQ(rs.Value(index(u"Hit"))->Integer(), 42);
  EXPECT_EQ(rs.Value(index(u"Lang"))->Integer(), 2);
  EXPECT_EQ(rs.Value(index(u"Name"))->Text(), u"7");
  EXPECT_EQ(*PartsFromOleDate(rs.Value(index(u"DTDB"))->Real()), (DateParts{2006, 11, 7, 21, 5, 3}));
  EXPECT_EQ(rs.Value(index(u"Price"))->Integer(), 12346);
}

TEST_F(RecordsetTest, MovesByBookmarkAndPosition) {
  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select * from Song order by ID"));
  EXPECT_EQ(rs.AbsolutePosition(), 1);
  // Move counts from the bookmark: three past the first row is Song 4.
  ASSERT_TRUE(rs.Move(3, kBookmarkFirst));
  EXPECT_EQ(Name(rs), u"Song 4");
  ASSERT_TRUE(rs.Move(-1, kBookmarkCurrent));
  EXPECT_EQ(Name(rs), u"Song 3");
  ASSERT_TRUE(rs.Move(0, kBookmarkLast));
  EXPECT_EQ(Name(rs), u"Song 5");
  // Moving past the end lands on EOF and still succeeds. A further move from EOF fails.
  ASSERT_TRUE(rs.Move(10, kBookmarkCurrent));
  EXPECT_TRUE(rs.IsEof());
  EXPECT_EQ(rs.AbsolutePosition(), kPosEof);
  EXPECT_FALSE(rs.Move(1, kBookmarkCurrent));
  ASSERT_TRUE(rs.Move(-10, kBookmarkCurrent));
  EXPECT_TRUE(rs.IsBof());
  EXPECT_EQ(rs.AbsolutePosition(), kPosBof);
  ASSERT_TRUE(rs.MoveNext());
  EXPECT_EQ(Name(rs), u"Song 1");
  // Positions start at 1, so with five rows both 0 and 6 are refused.
  ASSERT_TRUE(rs.SetAbsolutePosition(5));
  EXPECT_EQ(Name(rs), u"Song 5");
  EXPECT_FALSE(rs.SetAbsolutePosition(6));
  EXPECT_FALSE(rs.SetAbsolutePosition(0));
  // Deleted rows drop out of positions and counts.
  ASSERT_TRUE(rs.SetAbsolutePosition(2));
  ASSERT_TRUE(rs.Delete(kAffectCurrent));
  EXPECT_EQ(rs.RecordCount(), 4);
  // After Song 2 is deleted, one step from it reaches Song 3, which now holds position 2.
  ASSERT_TRUE(rs.Move(1, kBookmarkCurrent));
  EXPECT_EQ(Name(rs), u"Song 3");
  EXPECT_EQ(rs.AbsolutePosition(), 2);
  ASSERT_TRUE(rs.Move(1, kBookmarkFirst));
  EXPECT_EQ(Name(rs), u"Song 3");

  Recordset empty;
  ASSERT_TRUE(Open(empty, u"select * from Song where 0"));
  EXPECT_TRUE(empty.IsEof());
  EXPECT_TRUE(empty.IsBof());
  EXPECT_FALSE(empty.MoveFirst());
  EXPECT_FALSE(empty.MoveNext());
}

// Forward-only and dynamic cursors report -1 for the count; static and keyset cursors know it.
TEST_F(RecordsetTest, OnlyStaticAndKeysetCursorsKnowTheirCount) {
  for (int cursor : {kOpenForwardOnly, kOpenDynamic}) {
    Recordset rs;
    ASSERT_TRUE(Open(rs, u"select * from Song", cursor));
    EXPECT_EQ(rs.RecordCount(), -1);
  }
  Recordset keyset;
  ASSERT_TRUE(Open(keyset, u"select * from Song", kOpenKeyset));
  EXPECT_EQ(keyset.RecordCount(), 5);
}

TEST_F(RecordsetTest, MovingStoresAPendingEditAndCancelDropsIt) {
  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select * from Song order by ID"));
  ASSERT_TRUE(rs.SetValue(rs.FindField(u"Name"), Variant::Text(u"edited")));
  EXPECT_EQ(Name(rs), u"edited");  // the pending value reads back before it is stored
  // Moving to another row stores the pending edit, as the second recordset shows.
  ASSERT_TRUE(rs.MoveNext());
  ASSERT_TRUE(rs.SetValue(rs.FindField(u"Name"), Variant::Text(u"dropped")));
  ASSERT_TRUE(rs.CancelUpdate());
  EXPECT_EQ(Name(rs), u"Song 2");
  Recordset check;
  ASSERT_TRUE(Open(check, u"select Name from Song where ID in (1, 2) order by ID"));
  EXPECT_EQ(Name(check), u"edited");
  check.MoveNext();
  EXPECT_EQ(Name(check), u"Song 2");
}

TEST_F(RecordsetTest, ChunksAppendWithinOneEditAndReadInOrder) {
  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select ID, Pic from Song where ID=1"));
  const int pic = rs.FindField(u"Pic");
  // Reading a chunk of a NULL value gives a null value.
  EXPECT_TRUE(rs.GetChunk(pic, 100)->IsNull());
  ASSERT_TRUE(rs.AppendChunk(pic, Variant::Bytes({1, 2, 3})));
  ASSERT_TRUE(rs.AppendChunk(pic, Variant::Bytes({4, 5})));
  // Only byte chunks into a byte field are accepted.
  EXPECT_FALSE(rs.AppendChunk(pic, Variant::Text(u"x")));
  EXPECT_FALSE(rs.AppendChunk(rs.FindField(u"ID"), Variant::Bytes({1})));
  ASSERT_TRUE(rs.Update());
  // A new edit starts the value afresh.
  ASSERT_TRUE(rs.AppendChunk(pic, Variant::Bytes({9, 8, 7, 6, 5, 4})));
  ASSERT_TRUE(rs.CancelUpdate());
  EXPECT_EQ(rs.Value(pic)->Bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  // Each GetChunk carries on from where the previous one stopped.
  EXPECT_EQ(rs.GetChunk(pic, 2)->Bytes(), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(rs.GetChunk(pic, 2)->Bytes(), (std::vector<std::uint8_t>{3, 4}));
  // Reading another field ends the chunked read; the next one starts over.
  rs.Value(rs.FindField(u"ID"));
  EXPECT_EQ(rs.GetChunk(pic, 4)->Bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  // The last chunk holds the one byte left, and a read past the end gives null.
  EXPECT_EQ(rs.GetChunk(pic, 4)->Bytes(), (std::vector<std::uint8_t>{5}));
  EXPECT_TRUE(rs.GetChunk(pic, 4)->IsNull());
}

TEST_F(RecordsetTest, BindingRefreshesOnEveryMoveAndReportsStatus) {
  Exec("UPDATE Song SET Name=NULL WHERE ID=2");
  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select SongID, Name, Hit from Song order by ID"));
  char16_t id[4] = {};
  char16_t name[16] = {};
  std::int32_t hit = -1, id_status = -1, name_status = -1, missing_status = -1;
  double hit_real = 0;
  std::int32_t missing = 5;
  RecordBinding binding;
  // Bindings take 1-based column numbers. Column 4 is past the three selected columns, so it
  // reports missing, and two bindings on column 3 are both filled.
  binding.BindText(1, id, &id_status);
  binding.BindText(2, name, &name_status);
  binding.BindInteger(3, &hit);
  binding.BindReal(3, &hit_real);
  binding.BindInteger(4, &missing, &missing_status);
  // Binding copies the current row at once, before any move.
  rs.SetBinding(&binding);
  // The buffer has room for four units, so three characters and a terminator fit.
  EXPECT_EQ(std::u16string(id), u"100");  // cut to three units and a terminator
  EXPECT_EQ(id_status, kFieldTruncated);
  EXPECT_EQ(std::u16string(name), u"Song 1");
  EXPECT_EQ(name_status, kFieldOk);
  EXPECT_EQ(hit, 10);
  EXPECT_EQ(hit_real, 10.0);
  EXPECT_EQ(missing_status, kFieldMissing);
  ASSERT_TRUE(rs.MoveNext());
  EXPECT_EQ(std::u16string(name), u"");  // NULL clears the member, never keeps the last row's
  EXPECT_EQ(name_status, kFieldNull);
  EXPECT_EQ(hit, 20);
  rs.Close();
  ASSERT_TRUE(Open(rs, u"select SongID, Name, Hit from Song order by ID"));
  ASSERT_TRUE(rs.MoveNext());
  EXPECT_EQ(hit, 20);  // closing ended the binding: the first row was not copied
}

TEST_F(RecordsetTest, ClosingTheConnectionEndsEditsSafely) {
  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select * from Song"));
  // Closing the connection does not close the recordset. The update fails and its edit mode goes
  // back to none, and opening on the closed connection fails.
  connection_.Close();
  EXPECT_EQ(Name(rs), u"Song 1");  // the snapshot stays readable
  ASSERT_TRUE(rs.SetValue(rs.FindField(u"Name"), Variant::Text(u"x")));
  EXPECT_FALSE(rs.Update());
  EXPECT_EQ(rs.EditMode(), kEditNone);
  EXPECT_FALSE(rs.Open(connection_, u"select 1", kCmdText, kOpenStatic, kLockOptimistic));
}

TEST_F(RecordsetTest, AReadOnlyConnectionRefusesChanges) {
  // A read-only connection refuses statements that change rows or the schema, and refuses AddNew
  // on a select.
  connection_.SetReadOnly();
  Recordset rs;
  EXPECT_FALSE(Open(rs, u"delete from Song"));
  EXPECT_FALSE(Open(rs, u"create table x (a)"));
  ASSERT_TRUE(Open(rs, u"select * from Song"));
  EXPECT_FALSE(rs.AddNew());
}

TEST_F(RecordsetTest, NowGivesTheLocalTimeInTheStoredForm) {
  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select Now() as t, now() > '2020-01-01' as after"));
  const std::u16string text = rs.Value(0)->Text();
  EXPECT_TRUE(ParseDateText(zr::text::Utf16ToUtf8(text))) << zr::text::Utf16ToUtf8(text);
  // The stored form is year-month-day and time to the second, which is 19 characters.
  EXPECT_EQ(text.size(), 19u);
  // The text comparison with the date answers 1, so the local time read back is after that date.
  EXPECT_EQ(rs.Value(1)->Integer(), 1);
}

// Names sort in pinyin order in a query, exactly as the lists' collator orders them; the column
// itself keeps its own collation (NOCASE), so the file and its indexes mean the same without ours.
TEST_F(RecordsetTest, NamesSortInPinyinOrderAsTheListsSortThem) {
  // The column and its index keep NOCASE; PINYIN applies only in the query below.
  Exec("CREATE TABLE Names (Name TEXT COLLATE NOCASE)");
  Exec("CREATE INDEX NamesByName ON Names (Name)");
  // The set mixes case variants, digits, an empty name, a shared prefix and a character outside
  // the basic plane.
  const std::vector<std::u16string> names = {u"北国之春", u"爱拼才会赢", u"稻香", u"月亮代表我的心", u"Love",
                                             u"love", u"10", u"9", u"", u"张三", u"张三丰", u"𠀀", u"歌"};
  for (const std::u16string& name : names) Exec("INSERT INTO Names VALUES ('" + zr::text::Utf16ToUtf8(name) + "')");
  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select Name from Names order by Name collate PINYIN"));
  std::vector<std::u16string> queried;
  for (; !rs.IsEof(); rs.MoveNext()) queried.push_back(rs.Value(0)->Text());
  std::vector<std::u16string> sorted = names;
  const zr::text::CTextCollator collator;
  std::sort(sorted.begin(), sorted.end(),
            [&](const std::u16string& a, const std::u16string& b) { return collator.Compare(a, b) < 0; });
  EXPECT_EQ(queried, sorted);
  const auto at = [&](std::u16string_view name) { return std::find(queried.begin(), queried.end(), name) - queried.begin(); };
  // Pinyin readings put ai before bei before dao.
  EXPECT_LT(at(u"爱拼才会赢"), at(u"北国之春"));
  EXPECT_LT(at(u"北国之春"), at(u"稻香"));
  // The index under NOCASE must still check as consistent after the rows went in.
  ASSERT_TRUE(Open(rs, u"pragma integrity_check"));
  EXPECT_EQ(rs.Value(0)->Text(), u"ok");
}

// Many rows, so that cells and runs fill several blocks of each size (the largest mapped apart),
// with texts and byte arrays interleaved, a text longer than a first block, a 3 MB byte array,
// characters outside the basic plane and bytes that are no UTF-8.
TEST_F(RecordsetTest, ValuesReadBackAsStoredAcrossManyRows) {
  constexpr int kRows = 70000;
  Exec("CREATE TABLE Many (ID INTEGER PRIMARY KEY, Name TEXT, Pic BLOB, Hit INTEGER)");
  // Name is NULL when i is divisible by 7, empty when i is divisible by 11 (and not 7), and
  // otherwise 歌, i and an emoji. Pic is NULL when i is divisible by 5 and otherwise i's digits as
  // bytes. Hit is i * 3.
  Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
       ") INSERT INTO Many SELECT i, CASE WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN '' "
       "ELSE '歌' || i || char(0x1F600) END, CASE WHEN i % 5 = 0 THEN NULL ELSE CAST(i AS BLOB) END, "
       "i * 3 FROM n");
  std::string long_name;
  for (int k = 0; k < 80000; ++k) long_name += "中";
  Exec("UPDATE Many SET Name = '" + long_name + "' WHERE ID = 1000");
  // The hex of 1500000 zero bytes is 3000000 '0' characters. Each "00" becomes "xy", which gives
  // 3000000 bytes alternating x and y.
  Exec("UPDATE Many SET Pic = CAST(replace(hex(zeroblob(1500000)), '00', 'xy') AS BLOB) WHERE ID = 2000");
  Exec("UPDATE Many SET Name = CAST(x'41FF42C3' AS TEXT) WHERE ID = 3000");

  const auto expected_name = [](int i) -> std::optional<std::u16string> {
    if (i == 1000) return std::u16string(80000, u'中');
    if (i == 3000) return u"A\uFFFDB\uFFFD";  // each byte that is no UTF-8 reads as one replacement
    if (i % 7 == 0) return std::nullopt;
    if (i % 11 == 0) return u"";
    return u"歌" + zr::text::Utf8ToUtf16(std::to_string(i)) + u"\U0001F600";
  };
  const auto expected_pic = [](int i) -> std::optional<std::vector<std::uint8_t>> {
    if (i == 2000) {
      std::vector<std::uint8_t> bytes(3000000);
      for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = k % 2 ? 'y' : 'x';
      return bytes;
    }
    if (i % 5 == 0) return std::nullopt;
    const std::string digits = std::to_string(i);
    return std::vector<std::uint8_t>(digits.begin(), digits.end());
  };

  Recordset rs;
  ASSERT_TRUE(Open(rs, u"select * from Many order by ID"));
  ASSERT_EQ(rs.RecordCount(), kRows);
  int i = 0, faults = 0;
  // Stops after five faulty rows to limit output. Stopping early then also fails the row count
  // check below.
  for (; !rs.IsEof() && faults < 5; rs.MoveNext()) {
    ++i;
    const auto id = rs.Value(0), name = rs.Value(1), pic = rs.Value(2), hit = rs.Value(3);
    const auto want_name = expected_name(i);
    const auto want_pic = expected_pic(i);
    const bool same = id && id->Integer() == i && hit && hit->Integer() == i * 3 && name && pic &&
                      (want_name ? name->Type() == kVtBstr && name->Text() == *want_name : name->IsNull()) &&
                      (want_pic ? pic->IsByteArray() && pic->Bytes() == *want_pic : pic->IsNull()) &&
                      rs.ActualSize(1) == static_cast<long>(want_name ? want_name->size() * 2 : 0);
    if (!same) {
      ADD_FAILURE() << "row " << i;
      ++faults;
    }
  }
  EXPECT_EQ(i, kRows);

  // A row edited late in the snapshot reads back its stored value; its neighbours keep theirs.
  const int edited = kRows - 3;
  ASSERT_TRUE(rs.SetAbsolutePosition(edited));
  ASSERT_TRUE(rs.SetValue(1, Variant::Text(u"改过 \U0001F3A4")));
  ASSERT_TRUE(rs.Update());
  EXPECT_EQ(rs.Value(1)->Text(), u"改过 \U0001F3A4");
  ASSERT_TRUE(rs.MoveNext());
  EXPECT_EQ(rs.Value(1)->Text(), *expected_name(edited + 1));
  ASSERT_TRUE(rs.SetAbsolutePosition(edited - 1));
  EXPECT_EQ(rs.Value(1)->Text(), *expected_name(edited - 1));
}

TEST(ConnectionString, SplitsPairsAndReadsQuotedValues) {
  // Keys come back in lower case. Values are trimmed, a double-quoted value takes "" as one quote,
  // braces are stripped, and a part without '=' is dropped.
  const auto pairs = ParseConnectionString(
      u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=/v/Tarvo.dat; Jet OLEDB:Database Password=\"a;\"\"b\";"
      u"Driver={Microsoft Excel Driver (*.xls)};DriverId=790; DBQ= /v/x.xls ;flag");
  EXPECT_EQ(pairs.at("provider"), u"Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(pairs.at("data source"), u"/v/Tarvo.dat");
  EXPECT_EQ(pairs.at("jet oledb:database password"), u"a;\"b");
  EXPECT_EQ(pairs.at("driver"), u"Microsoft Excel Driver (*.xls)");
  EXPECT_EQ(pairs.at("dbq"), u"/v/x.xls");
  EXPECT_EQ(pairs.count("flag"), 0u);
  // Each value, quoted by ConnectionStringValue, has to parse back unchanged, including the empty
  // one.
  for (const char16_t* value : {u"plain", u"a;b", u"'q'", u"\"", u" pad ", u"{x}", u""}) {
    const auto back = ParseConnectionString(u"k=" + ConnectionStringValue(value) + u";");
    EXPECT_EQ(back.count("k") ? back.at("k") : u"<missing>", value) << zr::text::Utf16ToUtf8(value);
  }
}

TEST(DatabaseFile, IsSharedInWalModeWithABusyTimeout) {
  const fs::path file = fs::temp_directory_path() / ("zr_db_wal_" + std::to_string(::getpid()) + ".dat");
  // Clears what an earlier run may have left, including the WAL and shared-memory files.
  fs::remove(file);
  fs::remove(fs::path(file.string() + "-wal"));
  fs::remove(fs::path(file.string() + "-shm"));
  ASSERT_TRUE(Connection::CreateFile(file, "pw"));
  EXPECT_FALSE(Connection::CreateFile(file, "pw"));  // never over an existing file
  Connection a, b;
  ASSERT_TRUE(a.OpenFile(file, "pw"));
  ASSERT_TRUE(b.OpenFile(file, "pw"));
  // Both a wrong and an empty password fail to open the file.
  EXPECT_FALSE(Connection().OpenFile(file, "wrong"));
  EXPECT_FALSE(Connection().OpenFile(file, ""));
  Recordset rs;
  ASSERT_TRUE(rs.Open(a, u"pragma journal_mode", kCmdText, kOpenStatic, kLockReadOnly));
  EXPECT_EQ(rs.Value(0)->Text(), u"wal");
  // The wait is the connection's own busy handler (SQLite's pragma busy_timeout then reads 0).
  EXPECT_EQ(a.BusyTimeout(), Connection::kBusyTimeoutMs);
  EXPECT_EQ(b.BusyTimeout(), Connection::kBusyTimeoutMs);
  ASSERT_TRUE(rs.Open(a, u"create table t (x INTEGER)", kCmdText, kOpenStatic, kLockOptimistic));
  // One connection reads while the other holds a write transaction, and then sees its rows.
  ASSERT_EQ(sqlite3_exec(a.Handle(), "BEGIN; INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(rs.Open(b, u"select count(*) from t", kCmdText, kOpenStatic, kLockReadOnly));
  EXPECT_EQ(rs.Value(0)->Integer(), 0);
  ASSERT_EQ(sqlite3_exec(a.Handle(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(rs.Open(b, u"select count(*) from t", kCmdText, kOpenStatic, kLockReadOnly));
  EXPECT_EQ(rs.Value(0)->Integer(), 1);
  rs.Close();
  a.Close();
  b.Close();
  fs::remove(file);
}

}  // namespace
