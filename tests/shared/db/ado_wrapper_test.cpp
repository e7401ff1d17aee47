/*
 * Covers CAdoRecordset behaviour that depends on its state and cursor: counting rows when the
 * cursor cannot, swapping or dropping the underlying recordset object with Attach and Release,
 * which edits each state allows, filling bound variables during a walk, and reading a workbook
 * through a schema listing. AdoWrapperTest makes a fresh database file per test, created and
 * opened without a key, with a table T of five rows named n1 to n5, and deletes the file and the
 * log files beside it afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/db/connection.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

// An unkeyed database file with five rows.
class AdoWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds the process id and the test's name, so tests and concurrent runs use separate
    // files.
    file_ = fs::temp_directory_path() /
            ("zr_wrap_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat");
    fs::remove(file_);
    ASSERT_TRUE(db::Connection::CreateFile(file_, ""));
    ASSERT_EQ(connection_.OpenAccess(text::Utf8ToUtf16(file_.string()), ""), 1);
    rs_.SetConnection(&connection_);
    ASSERT_EQ(rs_.Open(u"create table T (ID INTEGER PRIMARY KEY, Name TEXT)"), 1);
    // Statements that return no rows still go through Open; INTEGER PRIMARY KEY numbers the rows 1
    // to 5.
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(rs_.Open(u"insert into T (Name) values ('n" + text::Utf8ToUtf16(std::to_string(i)) + u"')"), 1);
  }
  void TearDown() override {
    rs_.Release();
    connection_.Release();
    fs::remove(file_);
    // SQLite may leave a write-ahead log and its shared-memory file beside the database, so both
    // are removed too.
    fs::remove(file_.string() + "-wal");
    fs::remove(file_.string() + "-shm");
  }
  // The current row's Name, or empty when GetText fails, since the string starts empty.
  std::u16string Name() {
    std::u16string name;
    rs_.GetText(u"Name", name);
    return name;
  }

  fs::path file_;
  CAdoConnection connection_;
  CAdoRecordset rs_;
};

TEST_F(AdoWrapperTest, CountsByWalkingWhenTheCursorHasNoCountAndKeepsTheRow) {
  ASSERT_EQ(rs_.Open(u"select * from T order by ID", db::kCmdText, db::kOpenDynamic, db::kLockOptimistic), 1);
  // A dynamic cursor reports no count of its own, so GetRecordCount has to walk the rows.
  ASSERT_EQ(rs_.Object()->RecordCount(), -1);
  ASSERT_EQ(rs_.SetAbsolutePosition(3), 1);
  EXPECT_EQ(rs_.GetRecordCount(), 5);
  // Walking for the count returns to the row it started on, position 3.
  EXPECT_EQ(rs_.GetAbsolutePosition(), 3);
  EXPECT_EQ(Name(), u"n3");
  ASSERT_EQ(rs_.Open(u"select * from T where 0", db::kCmdText, db::kOpenForwardOnly, db::kLockOptimistic), 1);
  EXPECT_EQ(rs_.GetRecordCount(), 0);
  rs_.Close();
  // With the recordset closed there is no count, so -1.
  EXPECT_EQ(rs_.GetRecordCount(), -1);
}

TEST_F(AdoWrapperTest, ReleaseAndAttachSwapTheRecordsetObject) {
  // Schema rows through Attach, the way the volume import finds its sheet.
  auto schema = connection_.OpenSchema(db::kSchemaTables);
  ASSERT_TRUE(schema);
  // Attaching nothing closes the current result but keeps the recordset's own object, so the state
  // reads closed (0) rather than -1.
  EXPECT_EQ(rs_.Attach(nullptr), nullptr);
  EXPECT_EQ(rs_.GetState(), 0);  // closed, own object kept
  // Attach returns the object now in use, here the table listing, whose first row names T.
  EXPECT_EQ(rs_.Attach(schema), schema);
  std::u16string table;
  ASSERT_EQ(rs_.GetText(u"TABLE_NAME", table), 1);
  EXPECT_EQ(table, u"T");
  // 4 is no schema this connection knows, so nothing is returned.
  EXPECT_EQ(connection_.OpenSchema(4), nullptr);

  rs_.Release();
  // With no object at all every query reports -1 or failure, and IsEOF reports true.
  EXPECT_EQ(rs_.GetState(), -1);
  EXPECT_NE(rs_.IsEOF(), 0);
  EXPECT_EQ(rs_.Open(u"select * from T"), 0);
  EXPECT_EQ(rs_.CancelUpdate(), 0);
  EXPECT_EQ(rs_.GetFieldCount(), -1);
  EXPECT_EQ(rs_.GetAbsolutePosition(), -1);
  EXPECT_FALSE(rs_.GetFields());
  // A fresh schema object makes the recordset usable and open again.
  ASSERT_TRUE(rs_.Attach(connection_.OpenSchema(db::kSchemaTables)));
  EXPECT_EQ(rs_.IsOpen(), 1);

  connection_.Release();
  // A released connection has no object to reopen with.
  EXPECT_EQ(connection_.Open(), 0);
  EXPECT_EQ(connection_.OpenSchema(db::kSchemaTables), nullptr);
}

TEST_F(AdoWrapperTest, EditResultsFollowTheRecordsetState) {
  // Cancelling with no edit in progress counts as success, while adding, updating, deleting and
  // moving need an open result.
  EXPECT_EQ(rs_.CancelUpdate(), 1);  // nothing to cancel
  EXPECT_EQ(rs_.AddNew(), 0);
  EXPECT_EQ(rs_.Update(), 0);
  EXPECT_EQ(rs_.Delete(), 0);
  EXPECT_EQ(rs_.MoveFirst(), 0);
  ASSERT_EQ(rs_.Open(u"T", db::kCmdTable), 1);
  EXPECT_EQ(rs_.Delete(3), 0);  // only the current row
  // Putting a value without AddNew starts an edit of the current row.
  ASSERT_EQ(rs_.PutString(u"Name", u"changed"), 1);
  EXPECT_EQ(rs_.GetEditMode(), db::kEditInProgress);
  EXPECT_EQ(rs_.CancelUpdate(), 1);
  EXPECT_EQ(rs_.GetEditMode(), db::kEditNone);
  // After the cancel the first row still reads n1.
  EXPECT_EQ(Name(), u"n1");
  // Four rows on from the first lands on the fifth.
  EXPECT_EQ(rs_.Move(4, db::Variant::I4(db::kBookmarkFirst)), 1);
  EXPECT_EQ(Name(), u"n5");
  auto fields = rs_.GetFields();
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->Count(), 2);
  // Field items count from 0, so item 1 is Name.
  EXPECT_EQ(fields->Item(1)->Name(), u"Name");
  EXPECT_FALSE(fields->Item(u"Nope"));
  EXPECT_EQ(rs_.GetFieldAttributes(u"Nope"), -1);
  EXPECT_EQ(rs_.GetFieldActualSize(u"Name"), 4);
  // A date that is not valid is stored as an empty value.
  ASSERT_EQ(rs_.PutDate(u"Name", db::DateTime::Invalid()), 1);
  ASSERT_EQ(rs_.Update(), 1);
  std::u16string text = u"x";
  EXPECT_EQ(rs_.GetText(u"Name", text), 1);
  EXPECT_EQ(text, u"");
  // The stored value is NULL, which GetText reads as an empty string with success.
  EXPECT_TRUE(rs_.GetField(u"Name")->Value()->IsNull());
}

TEST_F(AdoWrapperTest, BoundRecordsFollowTheWalk) {
  ASSERT_EQ(rs_.Open(u"select * from T order by ID"), 1);
  std::int32_t id = 0;
  char16_t name[8] = {};
  db::RecordBinding binding;
  // Binding ordinals count from 1, ID being 1 and Name 2, unlike the 0-based Item.
  binding.BindInteger(1, &id);
  binding.BindText(2, name);
  ASSERT_EQ(rs_.BindRecord(binding), 1);
  std::vector<std::int32_t> ids;
  // Each move refreshes the bound id and name before the loop body reads them.
  for (; !rs_.IsEOF(); rs_.MoveNext()) {
    ids.push_back(id);
    EXPECT_EQ(u"n" + text::Utf8ToUtf16(std::to_string(id)), std::u16string(name));
  }
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  rs_.Close();
  // A closed recordset cannot bind.
  EXPECT_EQ(rs_.BindRecord(binding), 0);
}

TEST(AdoExcel, ReadsTheFirstSheetOfTheWorkbookSchema) {
  const fs::path file = fs::temp_directory_path() / ("zr_ado_excel_" + std::to_string(::getpid()) + ".xls");
  const std::string command = "/usr/bin/python3 '" ZR_TEST_SOURCE_DIR "/tests/platform/excel/make_workbook.py' '" +
                              file.string() + "'";
  // The workbook is made by a script outside this file; if it cannot run, the test stops here.
  ASSERT_EQ(std::system(command.c_str()), 0) << "python3-xlwt is needed (scripts/install-deps)";
  CAdoConnection connection;
  ASSERT_EQ(connection.OpenExcel(text::Utf8ToUtf16(file.string())), 1);
  EXPECT_EQ(connection.ConnectionText(),
            u"Driver={Microsoft Excel Driver (*.xls)};DriverId=790; DBQ=" + text::Utf8ToUtf16(file.string()));
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  ASSERT_TRUE(rs.Attach(connection.OpenSchema(db::kSchemaTables)));
  std::u16string sheet;
  ASSERT_EQ(rs.GetText(u"TABLE_NAME", sheet), 1);
  // The schema's first row names the Dates$ sheet; the test then reads Volumes$ by name.
  EXPECT_EQ(sheet, u"Dates$");
  ASSERT_EQ(rs.Open(u"SELECT * FROM [Volumes$]"), 1);
  std::u16string name, value;
  ASSERT_EQ(rs.GetTextAt(0, name), 1);
  ASSERT_EQ(rs.GetTextAt(1, value), 1);
  EXPECT_EQ(name, u"song_a.wav");
  // A numeric cell reads back as text with eight decimal places.
  EXPECT_EQ(value, u"80.50000000");
  // Workbook results refuse new rows.
  EXPECT_EQ(rs.AddNew(), 0);
  EXPECT_EQ(CAdoConnection().OpenExcel(text::Utf8ToUtf16(file.string() + ".none")), 0);
  fs::remove(file);
}

}  // namespace
