/*
 * Tests loading an .xls workbook into a Connection so each sheet reads as a table named with a
 * trailing "$", through Recordset and the schema listing. Workbooks are written by
 * make_workbook.py under python3 into the temp folder, under names holding the process id; the
 * fixture writes and loads the default one before each test and removes it after. Further tests
 * check that sheets declaring more cells than their file could hold are refused. They check the
 * line format that WorkbookLineLoader accepts from the reader program, and that a reader program
 * that crashes, hangs or prints other output leaves the workbook unloaded without stopping the
 * next load.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/excel/workbook.h"
#include "platform/excel/workbook_loader.h"
#include "platform/system/text_codec.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

// The workbook of make_workbook.py, written with python3-xlwt for each test.
class WorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at once from sharing one file.
    file_ = fs::temp_directory_path() / ("zr_workbook_" + std::to_string(::getpid()) + ".xls");
    // ZR_TEST_SOURCE_DIR joins the adjacent string literals at compile time, and both paths are
    // single-quoted for the shell.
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
  // A column with no usable heading is named F followed by its 1-based position.
  EXPECT_EQ(rs.Info(2)->name, u"F3");  // no heading
  EXPECT_EQ(rs.Info(3)->name, u"F4");  // a repeated heading
  // The heading row is not counted.
  EXPECT_EQ(rs.RecordCount(), 3);
  EXPECT_EQ(Text(rs, 0), u"song_a.wav");
  EXPECT_EQ(rs.Value(1)->Type(), db::kVtR8);
  EXPECT_EQ(rs.Value(1)->Real(), 80.5);
  // A column of numbers and text is text throughout.
  EXPECT_EQ(Text(rs, 2), u"1");
  // Two records on from the first lands on the third row.
  ASSERT_TRUE(rs.Move(2, db::kBookmarkFirst));
  EXPECT_EQ(Text(rs, 0), u"月亮代表我的心.wav");
  EXPECT_EQ(rs.Value(1)->Real(), -3.25);
  EXPECT_EQ(Text(rs, 2), u"three");
  EXPECT_TRUE(rs.Value(3)->IsNull());

  ASSERT_TRUE(rs.Open(connection_, u"Dates$", db::kCmdTable, db::kOpenStatic, db::kLockOptimistic));
  ASSERT_EQ(rs.Value(0)->Type(), db::kVtDate);
  // A date cell comes as kVtDate, an OLE date held as a double, which PartsFromOleDate splits into
  // year, month, day, hour, minute and second.
  EXPECT_EQ(*db::PartsFromOleDate(rs.Value(0)->Real()), (db::DateParts{2006, 11, 7, 9, 5, 3}));
  ASSERT_TRUE(rs.Open(connection_, u"[Empty$]", db::kCmdTable, db::kOpenStatic, db::kLockOptimistic));
  // A sheet with no data rows is at EOF as soon as it opens.
  EXPECT_TRUE(rs.IsEof());
}

TEST_F(WorkbookTest, TheWorkbookIsReadOnlyAndListedByName) {
  db::Recordset rs;
  ASSERT_TRUE(rs.Open(connection_, u"Volumes$", db::kCmdTable, db::kOpenStatic, db::kLockOptimistic));
  // AddNew is refused, and so is a DELETE at Open.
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
  // Comma-separated text under an .xls name is not a workbook.
  std::ofstream(file) << "Name,Value\nsong,1\n";
  db::Connection connection;
  EXPECT_FALSE(excel::LoadWorkbook(file, connection));
  // A failed load leaves the connection closed.
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_FALSE(excel::LoadWorkbook(file.string() + ".missing", connection));
  fs::remove(file);
}

// Every cell a sheet declares costs the reader work, held or not: a workbook is read only when its
// file could hold the sheets it declares. Made by make_workbook.py ROWS COLUMNS [declared]; each
// file is about 5.6 KB.
TEST(Workbook, SheetsAreReadOnlyAsLargeAsTheirFileCanHold) {
  const struct {
    unsigned rows, columns;
    bool declared_only;  // the dimensions record says so over two cells
    bool loads;
  } cases[] = {
      {1000, 101, false, true},    // sparse, but in keeping with a small file
      {65537, 131, true, false},   // the fuzzer's file: 8.6 million cells declared in 5.6 KB
      {65536, 131, false, false},  // as many, its last cell really there
      {65536, 255, true, false},
  };
  const fs::path file = fs::temp_directory_path() / ("zr_workbook_declared_" + std::to_string(::getpid()) + ".xls");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns) + (c.declared_only ? " declared" : ""));
    const std::string command = "/usr/bin/python3 '" ZR_TEST_SOURCE_DIR "/tests/platform/excel/make_workbook.py' '" +
                                file.string() + "' " + std::to_string(c.rows) + " " + std::to_string(c.columns) +
                                (c.declared_only ? " declared" : "");
    ASSERT_EQ(std::system(command.c_str()), 0);
    db::Connection connection;
    ASSERT_EQ(excel::LoadWorkbook(file, connection), c.loads);
    if (!c.loads) continue;
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(connection, u"SELECT * FROM [Songs$]", db::kCmdText, db::kOpenStatic, db::kLockReadOnly));
    EXPECT_EQ(rs.FieldCount(), static_cast<int>(c.columns));
    // The first row holds headings, so 1000 rows give 999 records.
    EXPECT_EQ(rs.RecordCount(), static_cast<long>(c.rows) - 1);
    EXPECT_EQ(rs.Value(0)->Text(), u"x");
  }
  fs::remove(file);
}

// Lines as the reader program prints them, each checked: any that does not fit fails the whole.
TEST(WorkbookLines, OnlyWholeWellFormedLinesLoad) {
  const std::string name = excel::ToHex("Vol");
  // A version line, the sheet count, each sheet's rows, columns and hex name, a kinds line with
  // one digit per column, then rows with a tab before every cell, so "row\t\t" is two empty cells;
  // "end" closes the book.
  const std::vector<std::string> good = {
      "zrworkbook 1", "book 2",
      "sheet 3 2 " + name, "kinds 13", "row\t" + excel::EncodeCell({excel::CellKind::kText, 0, "Name"}) + "\t",
      "row\tn80.5\t" + excel::EncodeCell({excel::CellKind::kText, 0, "a"}), "row\t\t",
      "sheet 0 0 " + excel::ToHex("Empty"), "kinds ", "end"};
  const struct {
    const char* name;
    std::size_t at;           // the line replaced (or, with `insert`, put before)
    std::string line;
    bool insert = false;
  } spoilt[] = {
      {"another version", 0, "zrworkbook 2"},
      {"sheet count past the sheets", 1, "book 3"},
      {"sheet count short of them", 1, "book 1"},
      {"a row short of a cell", 5, "row\tn80.5"},
      {"a row with a cell too many", 5, "row\tn80.5\t\t"},
      {"a number that is not one", 5, "row\tn80.5x\t"},
      {"a cell of an unknown kind", 5, "row\tq1\t"},
      {"text of odd hex", 5, "row\ttabc\t"},
      {"text not hex", 5, "row\ttzz\t"},
      {"more rows than said", 7, "row\t\t", true},
      {"kinds for another width", 3, "kinds 1"},
      {"a kind out of range", 3, "kinds 14"},
      {"rows past the bound", 2, "sheet 99999999 2 " + name},
      {"a sheet name holding a zero byte", 2, "sheet 3 2 " + excel::ToHex(std::string("V\0l", 3))},
      {"a line after the end", 10, "row", true},
      {"two sheets of one name", 7, "sheet 0 0 " + name},
  };
  // Each load opens an in-memory database on the connection before feeding the lines.
  auto load = [](const std::vector<std::string>& lines, db::Connection& connection) {
    EXPECT_TRUE(connection.OpenMemory());
    excel::WorkbookLineLoader loader(connection.Handle());
    // Line's result is not checked; only Complete decides, so any line that does not fit must make
    // Complete fail.
    for (const std::string& line : lines) loader.Line(line);
    return loader.Complete();
  };
  db::Connection connection;
  ASSERT_TRUE(load(good, connection));
  db::Recordset rs;
  ASSERT_TRUE(rs.Open(connection, u"SELECT * FROM [Vol$]", db::kCmdText, db::kOpenStatic, db::kLockReadOnly));
  ASSERT_EQ(rs.FieldCount(), 2);
  EXPECT_EQ(rs.Info(0)->name, u"Name");
  EXPECT_EQ(rs.Info(1)->name, u"F2");
  EXPECT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Value(0)->Real(), 80.5);
  EXPECT_EQ(rs.Value(1)->Text(), u"a");
  ASSERT_TRUE(rs.Open(connection, u"[Empty$]", db::kCmdTable, db::kOpenStatic, db::kLockReadOnly));
  // The sheet declared with no rows or columns still reads as one column.
  EXPECT_EQ(rs.FieldCount(), 1);
  for (const auto& c : spoilt) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = good;
    if (c.insert) {
      lines.insert(lines.begin() + std::ptrdiff_t(c.at), c.line);
    } else {
      lines[c.at] = c.line;
    }
    EXPECT_FALSE(load(lines, connection));
  }
  // Without the final "end" the lines are incomplete and must not load.
  std::vector<std::string> cut = good;
  cut.pop_back();
  EXPECT_FALSE(load(cut, connection));
}

// Stand-ins for the reader program that go wrong the ways a hostile file can make it: whatever it
// does, the workbook is unreadable, and the next one loads as before.
TEST(WorkbookReader, AReaderThatCrashesHangsOrLiesMakesTheWorkbookUnreadable) {
  ASSERT_FALSE(excel::WorkbookReaderProgram().empty()) << "zr-workbook-reader is built beside the tests' libraries";
  const fs::path folder = fs::temp_directory_path() / ("zr_workbook_reader_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path workbook = folder / "w.xls";
  const std::string command = "/usr/bin/python3 '" ZR_TEST_SOURCE_DIR "/tests/platform/excel/make_workbook.py' '" +
                              workbook.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Prints the smallest well-formed output: one sheet with no rows or columns, then end.
  const std::string whole = "printf 'zrworkbook 1\\nbook 1\\nsheet 0 0 41\\nkinds \\nend\\n'";
  const struct {
    const char* name;
    std::string script;
  } readers[] = {
      {"as a reader that works", whole},
      {"crashing", "kill -SEGV $$"},
      {"crashing after its lines", whole + "; kill -SEGV $$"},
      {"failing after its lines", whole + "; exit 1"},
      {"hanging", "exec sleep 30"},
      {"printing what is not its lines", "head -c 100000 /dev/urandom"},
      {"printing one endless line", "exec tr -d '\\n' < /dev/zero"},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.name);
    const fs::path program = folder / "reader";
    fs::remove(program);
    // Each reader is a shell script standing in for the program, made executable by its owner.
    std::ofstream(program) << "#!/bin/sh\n" << r.script << "\n";
    fs::permissions(program, fs::perms::owner_all);
    db::Connection connection;
    // The third argument names the reader program and a 2000 ms limit, which the 30-second sleep
    // exceeds.
    const bool loaded = excel::LoadWorkbook(workbook, connection, {program, std::chrono::milliseconds(2000)});
    // Only the script that prints whole lines and exits normally loads; the same lines followed by
    // a crash or exit 1 still fail, so the exit counts as well as the output.
    EXPECT_EQ(loaded, r.script == whole);
    EXPECT_EQ(connection.IsOpen(), loaded);
    // After each failure the default reader still loads the same file.
    ASSERT_TRUE(excel::LoadWorkbook(workbook, connection));
  }
  db::Connection connection;
  EXPECT_FALSE(excel::LoadWorkbook(workbook, connection, {folder / "missing", std::chrono::milliseconds(2000)}));
  fs::remove_all(folder);
}

}  // namespace
