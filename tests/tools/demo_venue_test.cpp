// make-demo-venue, run as a user runs it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <set>

#include "../player/support/temp_venue.h"
#include "player/selection/song_select_dlg.h"
#include "shared/records/setup_table.h"
#include "tests/shared/fixtures/media_fixtures.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

// Runs make-demo-venue for 120 songs. It then checks the venue's files, the song kinds in Song and
// Song2, the Song table opened with the venue's password, the song-folder rows and the selection
// screen built from them.
TEST(MakeDemoVenueTest, MakesSongsOfEveryKindInTwoFoldersAndFillsUpToN) {
  if (!fixtures::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  fixtures::ScratchFolder base("make_demo_venue");
  fs::create_directories(base / "config");
  ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  const fs::path venue = base / "venue";
  const std::string tool = std::string(ZR_TEST_BINARY_DIR) + "/tools/make-demo-venue/make-demo-venue";
  ASSERT_TRUE(fixtures::RunProgram({tool, venue.string(), "--songs", "120"}));
  ::unsetenv("XDG_CONFIG_HOME");

  for (const char* file : {"ZRBack.zrv", "Skin/JD_gb.zrn", "Singer/B_NULL.jpg", "Singer/G_NULL.jpg",
                           "Singer/H_NULL.jpg", "Back/back1.jpg", "Photo/photo1.jpg", "Song2"}) {
    EXPECT_TRUE(fs::exists(venue / file)) << file;
  }
  std::set<std::string> kinds;
  for (const fs::path folder : {venue / "Song", venue / "Song2"}) {
    for (const auto& entry : fs::directory_iterator(folder)) kinds.insert(entry.path().extension().string());
  }
  // The extensions gathered from both folders must be exactly these four: each kind appears and
  // nothing else does.
  EXPECT_EQ(kinds, (std::set<std::string>{".avi", ".mpg", ".zrd", ".zrv"}));

  ::setenv("ZR_PROGRAM_FOLDER", (venue.string() + "/").c_str(), 1);
  CAdoConnection db;
  // With ZR_PROGRAM_FOLDER set to the venue, settings::DatabasePassword reads the venue's own
  // ZR.ini.
  ASSERT_EQ(db.OpenAccess((venue / "Tarvo.dat").u16string(), settings::DatabasePassword()), 1);
  CAdoRecordset rs;
  rs.SetConnection(&db);
  // In SQL LIKE each '_' matches one character, so own counts SongIDs of a '9' and five more
  // characters; summing the comparison counts the rows that match.
  ASSERT_EQ(rs.Open(u"select count(*) as n, sum(SongID like '9_____') as own from Song"), 1);
  std::int32_t n = 0, own = 0;
  rs.GetLong(u"n", n);
  rs.GetLong(u"own", own);
  EXPECT_EQ(n, 120);
  EXPECT_GE(own, 2);
  // Track layouts as the engine takes them: both tracks with the vocal first, the AVI's one alone.
  rs.Close();
  ASSERT_EQ(rs.Open(u"select FileName, WavCount, WavType from Song"), 1);
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::u16string file;
    // Starting at -1 makes a field that GetLong leaves unset fail the checks instead of passing as
    // 0.
    std::int32_t count = -1, type = -1;
    rs.GetText(u"FileName", file);
    rs.GetLong(u"WavCount", count);
    rs.GetLong(u"WavType", type);
    const bool avi = file.ends_with(u".avi");
    EXPECT_EQ(count, avi ? 1 : 0) << text::Utf16ToUtf8(file);
    EXPECT_EQ(type, 0) << text::Utf16ToUtf8(file);
  }
  rs.Close();
  // Song2 must be the only recorded song folder, stored with a trailing slash.
  EXPECT_EQ(records::LoadSongFolderRows(db), std::vector<std::u16string>{text::Utf8ToUtf16((venue / "Song2").string() + "/")});
  // The player's selection screen starts on it.
  player::CSongSelectDlg screen;
  screen.SetSettings({}, {}, {}, 1);
  EXPECT_EQ(screen.PrepareLists(db), 1);
  // All 120 songs must reach the screen's rows.
  EXPECT_EQ(screen.Rows().SongCount(), 120u);
  EXPECT_GT(screen.Rows().SingerCount(), 20u);
  rs.Close();
  db.Close();
  ::unsetenv("ZR_PROGRAM_FOLDER");
}

}  // namespace
