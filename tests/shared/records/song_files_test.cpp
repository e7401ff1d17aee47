#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "shared/records/song_files.h"

namespace fs = std::filesystem;
using namespace zr::records;

namespace {

// A venue folder with its Song/ folder and one extra song folder, set as ZR_PROGRAM_FOLDER.
class SongFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zr_song_files_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "venue/Song");
    fs::create_directories(root_ / "disk2/Songs");
    ::setenv("ZR_PROGRAM_FOLDER", (root_ / "venue").c_str(), 1);
    folders_ = SongFolders({u"", (root_ / "disk2/Songs").u16string()});
  }
  void TearDown() override {
    ::unsetenv("ZR_PROGRAM_FOLDER");
    fs::remove_all(root_);
  }
  fs::path Touch(const fs::path& relative) {
    const fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
  }

  fs::path root_;
  std::vector<std::string> folders_;
};

}  // namespace

TEST_F(SongFilesTest, FoldersStartWithTheVenueSongFolder) {
  ASSERT_EQ(folders_.size(), 2u);
  EXPECT_EQ(folders_[0], (root_ / "venue/Song/").string());
  EXPECT_EQ(folders_[1], (root_ / "disk2/Songs/").string());
}

TEST_F(SongFilesTest, ContainersBeforeTheStoredNameFolderByFolder) {
  const fs::path zrd = Touch("venue/Song/000123.ZRD");
  const fs::path zrv2 = Touch("disk2/Songs/000123.zrv");
  Touch("venue/Song/a.mpg");
  EXPECT_EQ(FindSongFile(folders_, u"000123", u"a.mpg"), zrd);  // first folder wins
  fs::remove(zrd);
  // The first folder's stored name comes before the second folder's container.
  EXPECT_EQ(FindSongFile(folders_, u"000123", u"C:\\old\\A.MPG"), root_ / "venue/Song/a.mpg");
  EXPECT_EQ(FindSongFile(folders_, u"000123", u""), zrv2);
  EXPECT_EQ(FindSongFile(folders_, u"000999", u""), fs::path());
}

TEST_F(SongFilesTest, SelfAddedSongsUseTheirOwnPathFirst) {
  const fs::path own = Touch("elsewhere/My Song.mpg");
  Touch("venue/Song/900001.zrv");
  EXPECT_EQ(FindSongFile(folders_, u"900001", own.u16string()), own);
  // Moved away: found by its name in a song folder.
  const fs::path moved = Touch("disk2/Songs/My Song.mpg");
  fs::remove(own);
  fs::remove(root_ / "venue/Song/900001.zrv");
  EXPECT_EQ(FindSongFile(folders_, u"900001", own.u16string()), moved);
  // A song that is not self-added does not use its own path.
  const fs::path other = Touch("elsewhere/x.mpg");
  EXPECT_EQ(FindSongFile(folders_, u"100001", other.u16string()), fs::path());
}

TEST_F(SongFilesTest, NumbersAndNamesStayInsideTheSongFolders) {
  Touch("venue/secret.zrv");
  EXPECT_EQ(FindSongFile(folders_, u"../secret", u""), fs::path());
  EXPECT_EQ(FindSongFile(folders_, u"000001", u"x\\.."), fs::path());  // a folder is no file
}

TEST_F(SongFilesTest, PresenceOnDisk) {
  Touch("disk2/Songs/000777.zrd");
  Touch("disk2/Songs/sub/b.mpg");
  const fs::path own = Touch("elsewhere/c.mpg");
  EXPECT_TRUE(IsSongOnDisk(folders_, u"000777", u""));
  EXPECT_TRUE(IsSongOnDisk(folders_, u"000001", u"sub\\b.mpg"));  // folder + the whole FileName
  EXPECT_TRUE(IsSongOnDisk(folders_, u"000001", own.u16string()));
  EXPECT_FALSE(IsSongOnDisk(folders_, u"000001", u"b.mpg"));
  EXPECT_FALSE(IsSongOnDisk(folders_, u"000001", u""));
}
