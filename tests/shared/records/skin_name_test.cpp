/*
 * Tests reading and writing the skin name kept in the Setup table of a password-protected database
 * file, both through an open connection and by file path. The fixture creates a fresh file for
 * each test, opens it and builds the skin tables, and Run executes one SQL statement through a
 * recordset.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/db/connection.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/skin_name.h"
#include "shared/records/table_schema.h"
#include "shared/records/venue_database.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::records;

namespace {

// The single quote means creation and opening must both pass the password through intact for the
// fixture to get going.
constexpr std::string_view kPassword = "skin'pw";

class SkinNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Joining the pid and the test name gives each test its own folder, and remove_all clears
    // anything an aborted run left.
    folder_ = fs::temp_directory_path() /
              ("zr_skin_name_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "JD_gb.zrn";
    ASSERT_TRUE(db::Connection::CreateFile(file_, kPassword));
    // OpenAccess reports success as 1, and the same password must be given as at creation.
    ASSERT_EQ(db_.OpenAccess(file_.u16string(), kPassword), 1);
    ASSERT_TRUE(CreateTables(db_, SkinTables()));
  }
  void TearDown() override {
    db_.Close();
    fs::remove_all(folder_);
  }
  // True only when Open returns 1, for statements such as insert and delete that return no rows.
  bool Run(std::u16string_view sql) {
    CAdoRecordset rs;
    rs.SetConnection(&db_);
    return rs.Open(sql) == 1;
  }

  fs::path folder_;
  fs::path file_;
  CAdoConnection db_;
};

TEST_F(SkinNameTest, ReadsTheNameStoredAsTextOrAsBytes) {
  struct Case {
    const char* what;
    std::u16string insert;
    std::optional<std::u16string> name;
  };
  // A text value is read as it is, and a blob is read as UTF-16LE up to its first zero unit,
  // dropping what follows. The key matches without case, and NULL gives an empty name while a
  // missing row gives nullopt, so the two can be told apart.
  const Case cases[] = {
      {"text", u"insert into Setup (Key, Value) values ('skin', '经典皮肤')", u"经典皮肤"},
      // "蓝" as UTF-16LE bytes, then a stored terminator and garbage after it.
      {"bytes with terminator", u"insert into Setup (Key, Value) values ('skin', x'dd84000041')",
       u"蓝"},
      {"key compared without case", u"insert into Setup (Key, Value) values ('SKIN', x'41004200')",
       u"AB"},
      {"null value", u"insert into Setup (Key, Value) values ('skin', NULL)", u""},
      {"no name row", u"insert into Setup (Key, Value) values ('other', x'4100')", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying Setup first means each case sees only its own row.
    ASSERT_TRUE(Run(u"delete from Setup"));
    ASSERT_TRUE(Run(c.insert));
    EXPECT_EQ(ReadSkinName(db_), c.name);
  }
}

TEST_F(SkinNameTest, WrittenNameReadsBackThroughTheFile) {
  ASSERT_TRUE(Run(u"insert into Setup (Key, Value) values ('skin', 'old')"));
  // The write replaces the existing 'old' value rather than adding a second row.
  ASSERT_TRUE(WriteSkinName(db_, u"默认皮肤"));
  EXPECT_EQ(ReadSkinName(db_), u"默认皮肤");
  db_.Close();
  // With the connection closed, the path form opens the file itself. It gives nullopt for a wrong
  // password or a missing file, and it must not create the missing file.
  EXPECT_EQ(ReadSkinName(file_, kPassword), u"默认皮肤");
  EXPECT_EQ(ReadSkinName(file_, "wrong"), std::nullopt);
  EXPECT_EQ(ReadSkinName(folder_ / "missing.zrn", kPassword), std::nullopt);
  EXPECT_FALSE(fs::exists(folder_ / "missing.zrn"));
}

}  // namespace
