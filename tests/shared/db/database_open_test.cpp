// Opening a venue database file: the password's bytes, read-only files, and failures told apart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/sqlite.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/setup_table.h"
#include "shared/records/venue_database.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

// Each test runs in a fresh folder named after the process and the test; SetUp also points
// ZR_PROGRAM_FOLDER at it and TearDown unsets it, so code that reads that variable looks only
// there.
class DatabaseOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("zr_db_open_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ::setenv("ZR_PROGRAM_FOLDER", folder_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZR_PROGRAM_FOLDER");
    fs::remove_all(folder_);
  }
  std::u16string Text(const fs::path& file) const { return text::Utf8ToUtf16(file.string()); }
  // The file's whole contents, taken before and after an open to show the open wrote nothing.
  static std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Whether a statement that writes runs on `connection`.
  static bool Writes(CAdoConnection& connection) {
    CAdoRecordset rs;
    rs.SetConnection(&connection);
    // On a writable connection this really adds a row to Setup.
    return rs.Open(u"insert into Setup (Key) values ('x')") == 1;
  }

  fs::path folder_;
};

TEST_F(DatabaseOpenTest, ThePasswordReachesTheCipherAsTheSameBytesOnCreateAndOpen) {
  // Passwords whose bytes must reach the cipher unchanged: characters the connection string
  // quotes, the same word in two encodings, and bytes that form no text.
  const struct {
    const char* name;
    std::string password;
  } cases[] = {
      {"ASCII with connection-string quotes", "k4r;'pw\"{x}"},
      {"Chinese in UTF-8", text::Utf16ToUtf8(u"卡拉OK密码")},
      {"Chinese in GBK (not UTF-8)", text::Utf16ToGbk(u"卡拉OK密码")},
      {"bytes that are no text", std::string("\xFF\x80 \xED\xA0\x80", 6)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder_ / ("Tarvo" + std::to_string(++n) + ".dat");
    // Created with the raw bytes and opened with the same bytes, so any difference in how either
    // side passes them fails the open.
    ASSERT_TRUE(records::CreateVenueDatabase(file, c.password, records::PlayerSettings()));
    CAdoConnection connection;
    ASSERT_EQ(connection.OpenAccess(Text(file), c.password), 1) << connection.LastError();
    // A fresh venue database holds the default player settings, so loading them shows the
    // connection reads the file.
    EXPECT_EQ(records::LoadPlayerSettings(connection), records::PlayerSettings());
    // The connection string holds it so that a reopen by the string keys the same.
    connection.Close();
    // Open with no argument rebuilds the key from the connection text, so the password must
    // round-trip through it.
    EXPECT_EQ(connection.Open(), 1) << connection.LastError();
    connection.Close();
    // A key that differs in one byte does not open it; the file is keyed, not plain.
    EXPECT_EQ(connection.OpenAccess(Text(file), c.password + "x"), 0);
    EXPECT_EQ(connection.LastFailure(), db::OpenFailure::kWrongPassword);
    EXPECT_EQ(connection.OpenAccess(Text(file), ""), 0);
  }
}

TEST_F(DatabaseOpenTest, CannotOpenAndWrongPasswordAreToldApart) {
  const fs::path file = folder_ / "Tarvo.dat";
  ASSERT_TRUE(records::CreateVenueDatabase(file, "pw-Q7x", records::PlayerSettings()));
  // A folder with a database-like name, so an existing path that is no file is tried too.
  fs::create_directories(folder_ / "folder.dat");
  const struct {
    fs::path file;
    const char* password;
    db::OpenFailure failure;
    const char* says;
  } cases[] = {
      {folder_ / "missing.dat", "pw-Q7x", db::OpenFailure::kCannotOpen, "cannot open"},
      {folder_ / "folder.dat", "pw-Q7x", db::OpenFailure::kCannotOpen, "cannot"},
      {file, "pw-Q7y", db::OpenFailure::kWrongPassword, "wrong password"},
  };
  for (const auto& c : cases) {
    CAdoConnection connection;
    // Every case fails, and LastFailure tells the missing or unreadable path apart from the wrong
    // key.
    EXPECT_EQ(connection.OpenAccess(Text(c.file), c.password), 0) << c.file;
    EXPECT_EQ(connection.LastFailure(), c.failure) << c.file;
    // The message carries the case's phrase but never the password tried.
    EXPECT_NE(connection.LastError().find(c.says), std::string::npos) << connection.LastError();
    EXPECT_EQ(connection.LastError().find(c.password), std::string::npos) << "the password is never told";
  }
  CAdoConnection connection;
  ASSERT_EQ(connection.OpenAccess(Text(file), "pw-Q7x"), 1);
  // A successful open resets the failure to kNone.
  EXPECT_EQ(connection.LastFailure(), db::OpenFailure::kNone);
}

TEST_F(DatabaseOpenTest, AReadOnlyFileOpensReadOnlyAndIsLeftAsItIs) {
  // A skin database as an installer leaves it: made here (in WAL mode), or by a tool that keeps
  // the rollback journal, then made read-only.
  const fs::path wal = folder_ / "wal.zrn";
  // CreateVenueDatabase leaves this file in WAL mode.
  ASSERT_TRUE(records::CreateVenueDatabase(wal, "pw", records::PlayerSettings()));
  const fs::path rollback = folder_ / "rollback.zrn";
  {
    sqlite3* raw = nullptr;
    // A raw SQLite connection keyed with the same two bytes makes a database that keeps the
    // default rollback journal.
    ASSERT_EQ(sqlite3_open_v2(rollback.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(raw, "pw", 2), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "create table Setup (Key TEXT, Value BLOB); insert into Setup values ('skin', 'x')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
  for (const fs::path& file : {wal, rollback}) {
    SCOPED_TRACE(file.filename().string());
    // Owner, group and others may only read.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::string before = Bytes(file);
    {
      CAdoConnection connection;
      ASSERT_EQ(connection.OpenAccess(Text(file), "pw"), 1) << connection.LastError();
      CAdoRecordset rs;
      rs.SetConnection(&connection);
      ASSERT_EQ(rs.Open(u"select count(*) as n from Setup"), 1);
      std::int32_t n = -1;
      EXPECT_EQ(rs.GetLong(u"n", n), 1);
      EXPECT_GE(n, 1);
      rs.Close();
      EXPECT_FALSE(Writes(connection));
    }
    // Opening read-only must neither change the file nor create the log or shared-memory files
    // beside it.
    EXPECT_EQ(Bytes(file), before);
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    EXPECT_FALSE(fs::exists(file.string() + "-shm"));
    // Writable again, it opens for writing as before.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    CAdoConnection connection;
    ASSERT_EQ(connection.OpenAccess(Text(file), "pw"), 1);
    EXPECT_TRUE(Writes(connection));
  }
}

// A database whose last writer was killed keeps its newest commits in the log beside it. Made
// read-only afterwards, it must show them (or refuse), never the older state of the file alone.
TEST_F(DatabaseOpenTest, AReadOnlyFileShowsTheCommitsInItsLog) {
  const fs::path written = folder_ / "written" / "Tarvo.dat";
  fs::create_directories(written.parent_path());
  ASSERT_TRUE(records::CreateVenueDatabase(written, "pw", records::PlayerSettings()));
  auto count = [](CAdoConnection& connection) {
    CAdoRecordset rs;
    rs.SetConnection(&connection);
    std::int32_t n = -1;
    // -1 means the count query did not run.
    if (rs.Open(u"select count(*) as n from Setup") == 1) rs.GetLong(u"n", n);
    return n;
  };
  // The files a killed writer leaves: its commits only in the log, never checkpointed.
  std::int32_t committed = -1;
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open_v2(written.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_key(writer, "pw", 2), SQLITE_OK);
  // With automatic checkpoints off, both inserts stay in the -wal file; the callback stores the
  // final count in committed.
  ASSERT_EQ(sqlite3_exec(writer,
                         "pragma wal_autocheckpoint=0; insert into Setup (Key) values ('a'); "
                         "insert into Setup (Key) values ('b'); select count(*) from Setup",
                         [](void* out, int, char** values, char**) {
                           *static_cast<std::int32_t*>(out) = std::atoi(values[0]);
                           return 0;
                         },
                         &committed, nullptr),
            SQLITE_OK);
  // The log must hold those commits for the cases below to mean anything.
  ASSERT_GT(fs::file_size(written.string() + "-wal"), 0u);
  const struct {
    const char* name;
    bool withSharedMemory;
  } cases[] = {{"log and shared memory beside it", true}, {"log alone", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder_ / (c.withSharedMemory ? "with-shm" : "log-only") / "Tarvo.dat";
    fs::create_directories(file.parent_path());
    // The database and its log are always copied; the shared-memory file only for the first case.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      if (std::string(suffix) == "-shm" && !c.withSharedMemory) continue;
      fs::copy_file(written.string() + suffix, file.string() + suffix);
    }
    // Only the database file is made read-only; the copied log and shared-memory files keep their
    // permissions.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::string before = Bytes(file);
    {
      CAdoConnection connection;
      ASSERT_EQ(connection.OpenAccess(Text(file), "pw"), 1) << connection.LastError();
      // The count includes the log's commits, so the read went through the log, not the file
      // alone.
      EXPECT_EQ(count(connection), committed);
      EXPECT_FALSE(Writes(connection));
    }
    EXPECT_EQ(Bytes(file), before);

    // In a folder nobody may write, the shared memory may not be makeable: shown whole, or refused.
    fs::remove(file.string() + "-shm");
    // The folder loses write permission so no new shared-memory file can be made beside the
    // database.
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    // A user who may still write there regardless skips this part.
    if (::access(file.parent_path().c_str(), W_OK) != 0) {
      CAdoConnection connection;
      if (connection.OpenAccess(Text(file), "pw") == 1) {
        EXPECT_EQ(count(connection), committed);
      } else {
        // A refusal must name the log as the reason.
        EXPECT_NE(connection.LastError().find("log"), std::string::npos) << connection.LastError();
      }
    }
    // Write permission comes back so TearDown can remove the folder.
    fs::permissions(file.parent_path(), fs::perms::owner_all);
  }
  // The writer stays open through the copies, since closing the last connection to a WAL database
  // normally checkpoints the log into the file.
  sqlite3_close(writer);
}

TEST(ConnectionPassword, TextFormGivesBackTheBytes) {
  // The cases include an empty password, one word in two encodings, an embedded zero byte and a
  // lone 0x80 byte.
  const std::string cases[] = {"", "plain", text::Utf16ToUtf8(u"密码"), text::Utf16ToGbk(u"密码"),
                               std::string("a\0b", 3), "\x80", "\xEF\xBB\xBF"};
  for (const std::string& bytes : cases) {
    // PasswordText turns bytes into text and PasswordBytes turns it back, whatever the bytes.
    EXPECT_EQ(db::PasswordBytes(db::PasswordText(bytes)), bytes);
    // The round trip must also hold through quoting into a connection string and parsing it back.
    const auto pairs = db::ParseConnectionString(u"Jet OLEDB:Database Password=" +
                                                 db::ConnectionStringValue(db::PasswordText(bytes)) + u";");
    // Parsed keys are looked up in lower case.
    EXPECT_EQ(db::PasswordBytes(pairs.at("jet oledb:database password")), bytes);
  }
  // Text typed as text is keyed as its UTF-8.
  EXPECT_EQ(db::PasswordBytes(u"密码"), text::Utf16ToUtf8(u"密码"));
}

}  // namespace
