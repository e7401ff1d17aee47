// The make-venue tool, run as a user runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/system/text_codec.h"
#include "scanner/session/scan_session.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/setup_table.h"
#include "shared/records/skin_name.h"
#include "shared/records/table_schema.h"
#include "shared/settings/install_folder.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/settings/venue_folder.h"

// Handed to posix_spawn, so the tool inherits the test's environment, including the
// XDG_CONFIG_HOME that SetUp sets.
extern char** environ;

namespace fs = std::filesystem;
using namespace zr;

namespace {

// code stays -1 when the spawn fails or a signal ends the child.
struct RunResult {
  bool exited = false;  // ended by exit, not by a signal (an uncaught exception aborts)
  int code = -1;
  std::string errors;
};

// Gives each test a scratch folder named by process id and test name, with XDG_CONFIG_HOME inside
// it, so configuration the tool writes stays in the scratch folder.
class MakeVenueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("zr_make_venue_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run of the same test left behind.
    fs::remove_all(base_);
    fs::create_directories(base_ / "config");
    ::setenv("XDG_CONFIG_HOME", (base_ / "config").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(base_);
  }

  // Runs make-venue with `folder` as its argument, bytes as they are.
  RunResult MakeVenue(const fs::path& folder) const {
    // The tool is spawned directly with no shell, so the folder's bytes reach it unchanged, which
    // the non-UTF-8 case needs; stdout is discarded and stderr goes to a file truncated on each
    // run.
    const std::string tool = std::string(ZR_TEST_BINARY_DIR) + "/tools/make-venue/make-venue";
    const fs::path errors = base_ / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string argument = folder.string();
    char* argv[] = {const_cast<char*>(tool.c_str()), argument.data(), nullptr};
    pid_t child = 0;
    RunResult result;
    const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // On a failed spawn exited stays false and code -1, which the tests' assertions then report.
    if (spawned != 0) return result;
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    result.errors = text.str();
    return result;
  }

  // Every path below `folder`, relative to it.
  static std::set<std::string> Contents(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    // The error-code form yields an empty set for a missing folder instead of throwing.
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
      // Relative names let the sets taken before and after a run be compared directly.
      names.insert(fs::relative(it->path(), folder).string());
    }
    return names;
  }

  fs::path base_;
};

TEST_F(MakeVenueTest, MakesAFolderThatOpensWithTheConfiguredPasswordAndRecordsIt) {
  const fs::path venue = base_ / "venue";
  // The trailing slash here and its absence in the second run check that both spellings name the
  // same venue.
  const RunResult run = MakeVenue(venue.string() + "/");
  ASSERT_TRUE(run.exited);
  ASSERT_EQ(run.code, 0) << run.errors;
  for (const char* folder : {"Song", "Singer", "Photo", "Back", "Skin", "Setup", "Record"}) {
    EXPECT_TRUE(fs::is_directory(venue / folder)) << folder;
  }
  CAdoConnection db;
  ASSERT_EQ(db.OpenAccess((venue / "Tarvo.dat").u16string(), settings::CVenueSettings(venue / "ZR.ini").DatabasePassword()), 1);
  // Every table in VenueTables must exist and open.
  for (const records::TableDefinition& table : records::VenueTables()) {
    CAdoRecordset rs;
    rs.SetConnection(&db);
    EXPECT_EQ(rs.Open(u"select * from " + text::Utf8ToUtf16(table.name)), 1) << table.name;
  }
  // The default skin, keyed like the database.
  EXPECT_EQ(records::ReadSkinName(venue / "Skin" / "JD_gb.zrn",
                                  settings::CVenueSettings(venue / "ZR.ini").DatabasePassword()),
            u"经典");
  // The applause and boo keys' sounds: mono 16-bit WAVE of more than a second, and not silent.
  for (const char* sound : {"applause.wav", "boo.wav"}) {
    std::ifstream in(venue / sound, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 bytes are a canonical WAVE header (12 for RIFF, 24 for fmt, 8 for the data header), and
    // samples are read from offset 44.
    ASSERT_GT(bytes.size(), 44u) << sound;
    // WAVE fields are little-endian; this joins the two bytes at `at` into an unsigned 16-bit
    // value.
    const auto u16 = [&](std::size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF") << sound;
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ") << sound;
    EXPECT_EQ(u16(22), 1u) << sound;         // channels
    // The rate is a 32-bit field, and only its low 16 bits are compared.
    EXPECT_EQ(u16(24), 22050u) << sound;     // rate (low half)
    EXPECT_EQ(u16(34), 16u) << sound;        // bits
    // Mono 16-bit at 22050 Hz is 44100 bytes a second, so more than 44100 bytes of samples means
    // more than a second.
    EXPECT_GT(bytes.size() - 44, 2u * 22050) << sound;
    int peak = 0;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
      // Each sample is reinterpreted as signed and its magnitude taken; a peak above 3000 rules
      // out silence.
      peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(u16(at)))));
    }
    EXPECT_GT(peak, 3000) << sound;
  }
  const records::PlayerSettings loaded = records::LoadPlayerSettings(db);
  EXPECT_EQ(loaded.Keys, records::KeyMapSettings());
  // The venue's own Record folder where the Other page takes it (lengths: the test below).
  const std::u16string record = (venue / "Record").u16string();
  // For example, a 53-character venue gives a 60-character Record path, which is kept; anything
  // longer must be "d:\".
  EXPECT_EQ(loaded.Other.RecordingFolder, record.size() <= 60 ? record : u"d:\\");
  db.Close();
  // The scanner finds the installed system where the installer put it.
  EXPECT_STREQ(settings::kInstallKey, scanner::CScanSession::kInstallKey);
  EXPECT_STREQ(settings::kInstallValue, scanner::CScanSession::kInstallValue);
  EXPECT_EQ(settings::InstalledFolder(), venue.string());
  // A second run leaves the database alone.
  const RunResult again = MakeVenue(venue);
  EXPECT_TRUE(again.exited);
  // Exit code 1 with "exists already" shows the tool refused instead of overwriting the database.
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.errors.find("exists already"), std::string::npos) << again.errors;
}

// The password is GBK bytes, not UTF-8: first the settings must decipher to exactly those bytes,
// then the database the tool makes must open with them.
TEST_F(MakeVenueTest, AGbkPasswordInZrIniOpensWhatItMade) {
  const fs::path venue = base_ / "venue";
  fs::create_directories(venue);
  const settings::CipherKey key = settings::CipherKeyFromText("dbKey#01");
  const std::string password = text::Utf16ToGbk(u"卡拉OK密码");
  std::ofstream(venue / "ZR.ini", std::ios::binary)
      << "[Cipher]\r\nDbPasswordKey=dbKey#01\r\nDbPassword=" << zr::testing::StoredPassword(password, key) << "\r\n";
  ASSERT_EQ(settings::CVenueSettings(venue / "ZR.ini").DatabasePassword(), password);
  const RunResult run = MakeVenue(venue);
  ASSERT_EQ(run.code, 0) << run.errors;
  CAdoConnection db;
  EXPECT_EQ(db.OpenAccess((venue / "Tarvo.dat").u16string(), password), 1) << db.LastError();
}

// The parent's length is fixed and the venue name is padded to each total; "/Record" adds 7
// characters, so 53 gives 60 and fits, while 54 gives 61 and takes the default.
TEST_F(MakeVenueTest, TheRecordingFolderFitsTheOtherPageWhateverTheVenueFolder) {
  // venue + "/Record" while the Other page takes it (60 characters); the short default beyond.
  const struct {
    std::size_t venue_length;
    bool venue_record;
  } cases[] = {{53, true}, {54, false}, {71, false}, {140, false}};
  // The test's own folder is too long for the shortest venue; this one is short.
  const fs::path parent = fs::temp_directory_path() / ("zr_rec_" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.venue_length);
    // below is the parent's length plus one for the separator; the 'v' padding brings the whole
    // path to venue_length.
    const std::size_t below = parent.string().size() + 1;
    ASSERT_GT(c.venue_length, below);
    const fs::path venue = parent / std::string(c.venue_length - below, 'v');
    ASSERT_EQ(venue.string().size(), c.venue_length);
    const RunResult run = MakeVenue(venue);
    ASSERT_EQ(run.code, 0) << run.errors;
    CAdoConnection db;
    ASSERT_EQ(db.OpenAccess((venue / "Tarvo.dat").u16string(), settings::CVenueSettings(venue / "ZR.ini").DatabasePassword()),
              1)
        << db.LastError();
    const std::u16string folder = records::LoadPlayerSettings(db).Other.RecordingFolder;
    EXPECT_EQ(folder, c.venue_record ? (venue / "Record").u16string() : u"d:\\");
    EXPECT_LE(folder.size(), 60u);  // what the Other page takes
    EXPECT_TRUE(fs::is_directory(venue / "Record"));
    db.Close();
    // The parent lies outside base_, so TearDown would not remove it; clearing it here also lets
    // the next case make its venue afresh.
    fs::remove_all(parent);
  }
}

// Each refusal must exit with 1 and name its reason, change nothing already in the folder, create
// no folder where none was, and record no installed folder.
TEST_F(MakeVenueTest, RefusesWithAMessageAndLeavesNothingBehind) {
  const struct {
    const char* name;
    std::string folder;                          // below the test's folder
    std::function<void(const fs::path&)> setup;  // what is there before the run
    const char* says;
  } cases[] = {
      {"a name that is not UTF-8", "\xB8\xE8\xC7\xFA", nullptr, "not UTF-8"},
      {"a password that does not decipher", "venue",
       [](const fs::path& v) { std::ofstream(v / "ZR.ini") << "[Cipher]\nDbPassword=7\n"; }, "does not decipher"},
      {"a file where a folder goes", "venue", [](const fs::path& v) { std::ofstream(v / "Skin") << "x"; }, "cannot make"},
      {"a file where the database's journal goes", "venue",
       [](const fs::path& v) { fs::create_directories(v / "Tarvo.dat-wal"); }, "cannot make"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path venue = base_ / c.folder;
    std::set<std::string> before;
    // Only cases with a setup make the folder first; the non-UTF-8 case starts with nothing.
    if (c.setup) {
      fs::create_directories(venue);
      c.setup(venue);
      before = Contents(venue);
    }
    const RunResult run = MakeVenue(venue);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    if (c.setup) {
      EXPECT_EQ(Contents(venue), before);
    } else {
      EXPECT_FALSE(fs::exists(venue));
    }
    EXPECT_EQ(settings::InstalledFolder(), std::nullopt);
    // Empties the venue so the next case sets up its own contents from scratch.
    fs::remove_all(venue);
  }
}

}  // namespace
