#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/system/text_codec.h"
#include "shared/records/song_files.h"
#include "tests/platform/system/unprivileged_child.h"

namespace fs = std::filesystem;
using namespace zr::records;
using zr::system::PathState;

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

TEST_F(SongFilesTest, NamePartsOfLocalAndWindowsPaths) {
  const fs::path slashed = Touch("disk2/Songs/AC\\DC.mpg");
  const fs::path plain = Touch("disk2/Songs/DC.mpg");
  // In a local path the backslash belongs to the name; in a Windows path it separates folders.
  EXPECT_EQ(FindSongFile(folders_, u"000001", u"/old/disk/AC\\DC.mpg"), slashed);
  EXPECT_EQ(FindSongFile(folders_, u"000001", u"E:\\old\\AC\\DC.mpg"), plain);
  EXPECT_EQ(FindSongFile(folders_, u"000001", u"ac\\dc.mpg"), slashed);  // bare: the whole name first
  fs::remove(slashed);
  EXPECT_EQ(FindSongFile(folders_, u"000001", u"ac\\dc.mpg"), plain);
}

TEST_F(SongFilesTest, PresenceOnDisk) {
  Touch("disk2/Songs/000777.zrd");
  Touch("disk2/Songs/sub/b.mpg");
  Touch("disk2/Songs/AC\\DC.mpg");
  const fs::path own = Touch("elsewhere/c.mpg");
  const fs::path odd = Touch("elsewhere/AC\\DC \xD4\xC2.mpg");  // a backslash and GBK bytes
  struct Case {
    std::u16string id;
    std::u16string fileName;
    PathState state;
  };
  const Case cases[] = {
      {u"000777", u"", PathState::kFound},
      {u"000001", u"sub\\b.mpg", PathState::kFound},  // folder + the whole FileName, Windows form
      {u"000001", u"ac\\dc.MPG", PathState::kFound},  // a bare Linux name holding a backslash
      {u"000001", own.u16string(), PathState::kFound},
      {u"000001", zr::text::FileNameToUtf16(odd.string()), PathState::kFound},
      {u"000001", u"b.mpg", PathState::kMissing},
      {u"000001", u"", PathState::kMissing},
      {u"000001", (root_ / "elsewhere/gone.mpg").u16string(), PathState::kMissing},
      {u"000001", (root_ / "elsewhere").u16string(), PathState::kMissing},  // a folder is no song
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSongOnDisk(folders_, c.id, c.fileName), c.state) << zr::text::Utf16ToUtf8(c.fileName);
  }
}

// A song folder that cannot be read says nothing about the songs in it: they are not missing.
TEST_F(SongFilesTest, UnreadableFoldersDoNotMakeSongsMissing) {
  Touch("disk2/Songs/000555.zrv");
  const fs::path own = Touch("locked/own.mpg");
  fs::permissions(root_ / "disk2/Songs", fs::perms::none);
  fs::permissions(root_ / "locked", fs::perms::none);
  const auto answers = zr::testing::RunUnprivileged([&] {
    const auto state = [](PathState s) { return std::to_string(static_cast<int>(s)); };
    return state(IsSongOnDisk(folders_, u"000555", u"")) + state(IsSongOnDisk(folders_, u"900001", own.u16string())) +
           state(LookUpSongFile(folders_, u"000555", u"").state) + state(IsSongOnDisk(folders_, u"000556", u"x.mpg"));
  });
  fs::permissions(root_ / "disk2/Songs", fs::perms::owner_all);
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  ASSERT_TRUE(answers) << "the child could not run without privileges";
  const std::string unreadable = std::to_string(static_cast<int>(PathState::kUnreadable));
  EXPECT_EQ(*answers, unreadable + unreadable + unreadable + unreadable);
  // Readable again: the container is found.
  EXPECT_EQ(FindSongFile(folders_, u"000555", u""), root_ / "disk2/Songs/000555.zrv");
}
