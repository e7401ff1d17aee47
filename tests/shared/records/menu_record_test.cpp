/*
 * Tests how WriteMenuRow, ReadMenuRow, DeleteMenuRow and ReadMenuRect move MenuRecord values in
 * and out of the Menu and MenuB tables of a freshly created venue database. Each test gets its own
 * database file in a temporary folder, opened through CAdoConnection with one shared recordset rs_
 * for the calls under test. Results are checked with separate plain SQL queries through Scalar, so
 * the stored column values are seen independently of the read path. The tests cover the rectangle
 * column layout, ID numbering, picture storage, cutting of long stored text, and the editor names
 * of menu end types.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/menu_record.h"
#include "shared/records/venue_database.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::records;

namespace {

class MenuRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name give each test and each concurrent run its own folder.
    // remove_all then clears anything an aborted earlier run left behind.
    folder_ = fs::temp_directory_path() /
              ("zr_menu_record_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(CreateVenueDatabase(folder_ / "Tarvo.dat", "pw", PlayerSettings()));
    ASSERT_EQ(db_.OpenAccess((folder_ / "Tarvo.dat").u16string(), "pw"), 1);
    rs_.SetConnection(&db_);
  }
  void TearDown() override {
    // The recordset is closed before the connection it was bound to in SetUp.
    rs_.Close();
    db_.Close();
    fs::remove_all(folder_);
  }
  std::u16string Scalar(std::u16string_view sql) {
    CAdoRecordset rs;
    rs.SetConnection(&db_);
    std::u16string value;
    // Uses its own recordset so rs_ keeps its state. A failed query and a query with no row both
    // return an empty string, the same as an empty text value.
    if (rs.Open(sql) == 1 && !rs.IsEOF()) rs.GetTextAt(0, value);
    return value;
  }
  std::u16string Picture(std::int32_t id) {
    // hex() turns the BMP blob into comparable text. For example, a file holding the bytes JPEG
    // reads back as 4A504547, and a NULL blob as the empty string.
    return Scalar(u"select hex(BMP) from MenuB where MenuID=" +
                  text::Utf8ToUtf16(std::to_string(id)));
  }
  fs::path PictureFile(std::string_view bytes) {
    const fs::path file = folder_ / "pic.jpg";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  fs::path folder_;
  CAdoConnection db_;
  CAdoRecordset rs_;
};

// Each MenuRect is stored as Left=X, Right=Y, Top=Width and Bottom=Height. For example, {X 10,
// Width 100, Y 20, Height 50} becomes Left1..Bottom1 = 10,20,100,50. Rect[9] goes to the columns
// ending in 10, so array index i uses column suffix i+1. Negative coordinates are kept.
TEST_F(MenuRecordTest, RectanglesAreStoredAsXYWidthHeightInLeftRightTopBottom) {
  MenuRecord record;
  record.Name = u"歌星";
  record.GroupID = u"A";
  record.Key = 'B';
  record.IsEnd = 1;
  record.EndType = EndSingerList;
  record.IsFull = 1;
  record.SQL = u"Type>=71 AND Type<=79";
  record.Rect[0] = {.X = 10, .Width = 100, .Y = 20, .Height = 50};
  record.Rect[9] = {.X = -1, .Width = 3, .Y = 2, .Height = 4};
  ASSERT_EQ(WriteMenuRow(rs_, u"MenuB", record, true), 1);
  EXPECT_EQ(Scalar(u"select Left1 || ',' || Right1 || ',' || Top1 || ',' || Bottom1 from MenuB"),
            u"10,20,100,50");
  EXPECT_EQ(Scalar(u"select Left10 || ',' || Right10 || ',' || Top10 || ',' || Bottom10 from MenuB"),
            u"-1,2,3,4");

  MenuRecord read;
  ASSERT_EQ(ReadMenuRow(rs_, u"MenuB", record.MenuID, read), 1);
  EXPECT_EQ(read, record);
  ASSERT_EQ(rs_.Open(u"select * from MenuB"), 1);
  // ReadMenuRect takes the column suffix, here 1 for Rect[0], and reads from the row the recordset
  // is currently on.
  EXPECT_EQ(ReadMenuRect(rs_, 1), (MenuRect{.X = 10, .Width = 100, .Y = 20, .Height = 50}));
}

// An add (true) fills in record.MenuID from the database. A modify (false) rewrites that same row,
// so the count stays at 1.
TEST_F(MenuRecordTest, AddThenModifyUpdatesTheRowTheDatabaseNumbered) {
  ASSERT_EQ(db_.IsOpen(), 1);
  // Numbers already used and deleted are not handed out again.
  MenuRecord first;
  ASSERT_EQ(WriteMenuRow(rs_, u"MenuB", first, true), 1);
  // Creating and then deleting a row shows that the next add gets a larger ID rather than reusing
  // the freed one.
  ASSERT_EQ(DeleteMenuRow(rs_, u"MenuB", first.MenuID), 1);

  MenuRecord record;
  record.Name = u"Root";
  ASSERT_EQ(WriteMenuRow(rs_, u"MenuB", record, true), 1);
  EXPECT_GT(record.MenuID, first.MenuID);
  record.Name = u"Renamed";
  ASSERT_EQ(WriteMenuRow(rs_, u"MenuB", record, false), 1);
  EXPECT_EQ(Scalar(u"select count(*) from MenuB"), u"1");
  EXPECT_EQ(Scalar(u"select Name from MenuB"), u"Renamed");
  // The root's empty GroupID is stored as NULL.
  EXPECT_EQ(Scalar(u"select count(*) from MenuB where GroupID is NULL"), u"1");

  MenuRecord missing;
  missing.MenuID = record.MenuID + 100;
  // Modifying or reading an ID that has no row returns 0.
  EXPECT_EQ(WriteMenuRow(rs_, u"MenuB", missing, false), 0);
  EXPECT_EQ(ReadMenuRow(rs_, u"MenuB", missing.MenuID, missing), 0);
  // Table names other than Menu and MenuB are refused, and so is a name with trailing text. The
  // final count shows that nothing was changed.
  EXPECT_EQ(ReadMenuRow(rs_, u"Menu", record.MenuID, missing), 0);  // the other table
  EXPECT_EQ(WriteMenuRow(rs_, u"Song", record, true), 0);
  EXPECT_EQ(DeleteMenuRow(rs_, u"MenuB; drop table Song", record.MenuID), 0);
  EXPECT_EQ(Scalar(u"select count(*) from MenuB"), u"1");
}

// The picture is written only when BmpFile names a file. Reading never fills BmpFile, so saving a
// row that was read back keeps the stored picture.
TEST_F(MenuRecordTest, PictureIsStoredFromItsFileAndKeptWhenNoFileIsGiven) {
  MenuRecord record;
  ASSERT_EQ(WriteMenuRow(rs_, u"MenuB", record, true), 1);
  EXPECT_EQ(Picture(record.MenuID), u"");  // a new row without picture

  record.BmpFile = text::Utf8ToUtf16(PictureFile("JPEG").string());
  ASSERT_EQ(WriteMenuRow(rs_, u"MenuB", record, false), 1);
  EXPECT_EQ(Picture(record.MenuID), u"4A504547");

  MenuRecord read;
  ASSERT_EQ(ReadMenuRow(rs_, u"MenuB", record.MenuID, read), 1);
  EXPECT_TRUE(read.BmpFile.empty());
  read.Name = u"edited";
  ASSERT_EQ(WriteMenuRow(rs_, u"MenuB", read, false), 1);
  EXPECT_EQ(Picture(record.MenuID), u"4A504547");

  // A picture file that cannot be read stores nothing at all.
  read.Name = u"lost";
  read.BmpFile = text::Utf8ToUtf16((folder_ / "missing.jpg").string());
  // When the named file cannot be read, both modify and add return 0 and leave the table exactly
  // as it was, including the name.
  EXPECT_EQ(WriteMenuRow(rs_, u"MenuB", read, false), 0);
  EXPECT_EQ(Scalar(u"select Name from MenuB"), u"edited");
  MenuRecord added = read;
  EXPECT_EQ(WriteMenuRow(rs_, u"MenuB", added, true), 0);
  EXPECT_EQ(Scalar(u"select count(*) from MenuB"), u"1");
}

// The row is inserted with raw SQL so that the stored values exceed the record's buffers. Reading
// cuts Name and GroupID to 31 units and SQL to 63. Key 65601 is 0x10041, and only its low 16 bits,
// 0x41, are kept.
TEST_F(MenuRecordTest, StoredValuesWiderThanTheRecordAreCut) {
  ASSERT_EQ(rs_.Open(u"insert into Menu (Name, GroupID, Key, SQL) values ('" +
                     std::u16string(40, u'n') + u"', '" + std::u16string(40, u'g') + u"', 65601, '" +
                     std::u16string(80, u's') + u"')"),
            1);
  const std::u16string id = Scalar(u"select MenuID from Menu");
  MenuRecord read;
  ASSERT_EQ(ReadMenuRow(rs_, u"Menu", std::stoi(text::Utf16ToUtf8(id)), read), 1);
  EXPECT_EQ(read.Name, std::u16string(31, u'n'));
  EXPECT_EQ(read.GroupID, std::u16string(31, u'g'));
  EXPECT_EQ(read.SQL, std::u16string(63, u's'));
  EXPECT_EQ(read.Key, 0x41);  // into 16 bits
}

// A buffer that ends inside a character ends before it: neither reading a longer stored value nor
// writing a longer text may leave half a surrogate pair (saved, it would turn into U+FFFD).
TEST_F(MenuRecordTest, TextsAreCutBeforeAWholeCharacter) {
  const std::u16string pair = u"\U0001F3A4";  // a microphone, two UTF-16 units
  // Builds a text of units+1 UTF-16 units in which the surrogate pair sits just before the final
  // x. Any cut that stays inside the buffer would split the pair.
  auto at = [&](std::size_t units, char16_t fill) { return std::u16string(units - 2, fill) + pair + u"x"; };
  const std::u16string name = at(MenuRecord::kNameUnits, u'n'), group = at(MenuRecord::kGroupIdUnits, u'g'),
                       sql = at(MenuRecord::kSqlUnits, u's');
  // The expected result drops the x and both halves of the pair, leaving only the units-2 fill
  // characters.
  auto cut = [&](const std::u16string& text) { return text.substr(0, text.size() - 3); };
  ASSERT_EQ(rs_.Open(u"insert into Menu (Name, GroupID, SQL) values ('" + name + u"', '" + group + u"', '" + sql +
                     u"')"),
            1);
  const std::int32_t id = std::stoi(text::Utf16ToUtf8(Scalar(u"select MenuID from Menu")));
  MenuRecord read;
  ASSERT_EQ(ReadMenuRow(rs_, u"Menu", id, read), 1);
  EXPECT_EQ(read.Name, cut(name));
  EXPECT_EQ(read.GroupID, cut(group));
  EXPECT_EQ(read.SQL, cut(sql));
  // Saved unchanged, the row keeps what was read.
  ASSERT_EQ(WriteMenuRow(rs_, u"Menu", read, false), 1);
  EXPECT_EQ(Scalar(u"select Name || '|' || GroupID || '|' || SQL from Menu"),
            cut(name) + u"|" + cut(group) + u"|" + cut(sql));

  // Texts longer than their buffers, given to a write.
  MenuRecord added;
  added.Name = name;
  added.GroupID = group;
  added.SQL = sql;
  // Writing cuts over-long texts the same way, so an added row matches what a read would have
  // produced.
  ASSERT_EQ(WriteMenuRow(rs_, u"MenuB", added, true), 1);
  EXPECT_EQ(Scalar(u"select Name || '|' || GroupID || '|' || SQL from MenuB"),
            cut(name) + u"|" + cut(group) + u"|" + cut(sql));
}

TEST(MenuEndTypeTest, EditorTextsByCode) {
  const auto names = MenuEndTypeNames();
  // The names are indexed by end-type code, and the list holds exactly 19 entries.
  ASSERT_EQ(names.size(), 19u);
  EXPECT_EQ(names[EndNone], u"无");
  EXPECT_EQ(names[EndRandom], u"随机");
  EXPECT_EQ(names[EndStatus], u"状态栏");
  EXPECT_EQ(names[EndStatusControl], u"状态栏控制");
}

}  // namespace
