#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/excel/workbook.h"
#include "platform/system/text_codec.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

// The workbook of make_workbook.py, written with python3-xlwt for each test.
class WorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() / ("zr_workbook_" + std::to_string(::getpid()) + ".xls");
    const std::string command = "/usr/bin/python3 '" ZR_TEST_SOURCE_DIR "/tests/platform/excel/make_workbook.py' '" +
                                file_.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3-xlwt is needed (scripts/install-deps)";
    ASSERT_TRUE(excel::LoadWorkbook(file_, connection_));
  }
  void TearDown() override { fs::remove(file_); }
  std::u16string Text(db::Recordset& rs, int index) {
    auto v = rs.Value(index);
    return v ? v->Text() : u"<none>";
  }

  fs::path file_;
  db::Connection connection_;
};

TEST_F(WorkbookTest, SheetsAreTablesWithTheFirstRowAsColumnNames) {
  db::Recordset rs;
  ASSERT_TRUE(rs.Open(connection_, u"SELECT * FROM [Volumes$]", db::kCmdText, db::kOpenStatic, db::kLockOptimistic));
  ASSERT_EQ(rs.FieldCount(), 4);
  EXPECT_EQ(rs.Info(0)->name, u"Name");
  EXPECT_EQ(rs.Info(1)->name, u"Value");
  EXPECT_EQ(rs.Info(2)->name, u"F3");  // no heading
  EXPECT_EQ(rs.Info(3)->name, u"F4");  // a repeated heading
  EXPECT_EQ(rs.RecordCount(), 3);
  EXPECT_EQ(Text(rs, 0), u"song_a.wav");
  EXPECT_EQ(rs.Value(1)->Type(), db::kVtR8);
  EXPECT_EQ(rs.Value(1)->Real(), 80.5);
  // A column of numbers and text is text throughout.
  EXPECT_EQ(Text(rs, 2), u"1");
  ASSERT_TRUE(rs.Move(2, db::kBookmarkFirst));
  EXPECT_EQ(Text(rs, 0), u"月亮代表我的心.wav");
  EXPECT_EQ(rs.Value(1)->Real(), -3.25);
  EXPECT_EQ(Text(rs, 2), u"three");
  EXPECT_TRUE(rs.Value(3)->IsNull());

  ASSERT_TRUE(rs.Open(connection_, u"Dates$", db::kCmdTable, db::kOpenStatic, db::kLockOptimistic));
  ASSERT_EQ(rs.Value(0)->Type(), db::kVtDate);
  EXPECT_EQ(*db::PartsFromOleDate(rs.Value(0)->Real()), (db::DateParts{2006, 11, 7, 9, 5, 3}));
  ASSERT_TRUE(rs.Open(connection_, u"[Empty$]", db::kCmdTable, db::kOpenStatic, db::kLockOptimistic));
  EXPECT_TRUE(rs.IsEof());
}

TEST_F(WorkbookTest, TheWorkbookIsReadOnlyAndListedByName) {
  db::Recordset rs;
  ASSERT_TRUE(rs.Open(connection_, u"Volumes$", db::kCmdTable, db::kOpenStatic, db::kLockOptimistic));
  EXPECT_FALSE(rs.AddNew());
  EXPECT_FALSE(rs.Open(connection_, u"DELETE FROM [Volumes$]", db::kCmdText, db::kOpenStatic, db::kLockOptimistic));
  auto schema = connection_.OpenSchema(db::kSchemaTables);
  ASSERT_TRUE(schema);
  std::vector<std::u16string> names;
  for (; !schema->IsEof(); schema->MoveNext()) names.push_back(schema->Value(schema->FindField(u"TABLE_NAME"))->Text());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Dates$", u"Empty$", u"Volumes$"}));
}

TEST(Workbook, AFileThatIsNotAWorkbookDoesNotLoad) {
  const fs::path file = fs::temp_directory_path() / ("zr_not_a_workbook_" + std::to_string(::getpid()) + ".xls");
  std::ofstream(file) << "Name,Value\nsong,1\n";
  db::Connection connection;
  EXPECT_FALSE(excel::LoadWorkbook(file, connection));
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_FALSE(excel::LoadWorkbook(file.string() + ".missing", connection));
  fs::remove(file);
}

}  // namespace
