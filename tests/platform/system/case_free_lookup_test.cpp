#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/system/program_folder.h"
#include "unprivileged_child.h"

namespace fs = std::filesystem;
using zr::system::LookUpIgnoringCase;
using zr::system::PathKind;
using zr::system::PathLookup;
using zr::system::PathState;

namespace {

class CaseFreeLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zr_lookup_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;  // the folders of the permission test may not exist
    for (const char* folder : {"Locked", "SearchOnly", "ListOnly"}) {
      fs::permissions(dir_ / folder, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_);
  }
  fs::path Touch(const std::string& relative) {
    const fs::path file = dir_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
  }
  // Sets a folder's modification time `secondsAgo` in the past, so that its listing is kept.
  static void Age(const fs::path& folder, int secondsAgo) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  }

  fs::path dir_;
};

TEST_F(CaseFreeLookupTest, FindsNamesAsWindowsWould) {
  Touch("Song/Singer A/Love.MPG");
  Touch("Song/Both/Song.mpg");
  Touch("Song/Both/SONG.MPG");
  Touch("Song/\xB8\xE8\xCA\xD6/a.mpg");  // "歌手" in GBK bytes
  Touch("Song/歌/Ｂ.mpg");
  Touch("Song/back\\slash.mpg");
  Touch("Song/plain.txt");
  fs::create_symlink(dir_ / "Song/nowhere", dir_ / "Song/dangling.mpg");
  fs::create_symlink(dir_ / "Song/plain.txt", dir_ / "Song/link.txt");

  struct Case {
    const char* asked;
    PathState state;
    const char* found;  // relative to the test folder
    PathKind kind;
  };
  const Case cases[] = {
      {"Song/Singer A/Love.MPG", PathState::kFound, "Song/Singer A/Love.MPG", PathKind::kFile},
      {"song/singer a/love.mpg", PathState::kFound, "Song/Singer A/Love.MPG", PathKind::kFile},
      {"SONG/SINGER A", PathState::kFound, "Song/Singer A", PathKind::kFolder},
      {"song/singer a/", PathState::kFound, "Song/Singer A", PathKind::kFolder},
      // The exact name wins; of the variants, the first in byte order.
      {"Song/Both/Song.mpg", PathState::kFound, "Song/Both/Song.mpg", PathKind::kFile},
      {"Song/Both/song.mpg", PathState::kFound, "Song/Both/SONG.MPG", PathKind::kFile},
      // A GBK name is found by its text, a UTF-8 one by its GBK bytes.
      {"Song/歌手/A.MPG", PathState::kFound, "Song/\xB8\xE8\xCA\xD6/a.mpg", PathKind::kFile},
      {"Song/\xB8\xE8/\xA3\xC2.mpg", PathState::kFound, "Song/歌/Ｂ.mpg", PathKind::kFile},
      // Only ASCII letters fold: a full-width letter is another name.
      {"Song/歌/ｂ.mpg", PathState::kMissing, "", PathKind::kNone},
      {"Song/BACK\\SLASH.mpg", PathState::kFound, "Song/back\\slash.mpg", PathKind::kFile},
      {"Song/back/slash.mpg", PathState::kMissing, "", PathKind::kNone},
      {"Song/link.TXT", PathState::kFound, "Song/link.txt", PathKind::kFile},
      {"Song/dangling.mpg", PathState::kMissing, "", PathKind::kNone},
      {"Song/none.mpg", PathState::kMissing, "", PathKind::kNone},
      {"Nowhere/Singer A/Love.MPG", PathState::kMissing, "", PathKind::kNone},
      {"Song/plain.txt/inside", PathState::kMissing, "", PathKind::kNone},
  };
  for (int round = 0; round < 2; ++round) {  // the second round answers from kept listings
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.asked) + " round " + std::to_string(round));
      const PathLookup found = LookUpIgnoringCase(dir_ / c.asked);
      EXPECT_EQ(found.state, c.state);
      EXPECT_EQ(found.path, c.state == PathState::kFound ? dir_ / c.found : fs::path());
      EXPECT_EQ(found.kind, c.kind);
    }
    Age(dir_ / "Song", 60);
    Age(dir_ / "Song/Both", 60);
  }
  EXPECT_EQ(LookUpIgnoringCase({}).state, PathState::kMissing);
}

TEST_F(CaseFreeLookupTest, RelativePathsStayRelative) {
  Touch("Rel/Sub/File.txt");
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const PathLookup found = LookUpIgnoringCase("rel/sub/file.TXT");
  fs::current_path(before);
  EXPECT_EQ(found.state, PathState::kFound);
  EXPECT_EQ(found.path, fs::path("Rel/Sub/File.txt"));
}

// A kept listing is read again as soon as its folder changes, even a folder last changed long ago.
TEST_F(CaseFreeLookupTest, KeptListingFollowsChangesOfItsFolder) {
  const fs::path folder = dir_ / "Big";
  for (int i = 0; i < 50; ++i) Touch("Big/Song " + std::to_string(i) + ".mpg");
  Age(folder, 3600);
  EXPECT_EQ(LookUpIgnoringCase(folder / "NEW.MPG").state, PathState::kMissing);
  EXPECT_EQ(LookUpIgnoringCase(folder / "song 7.MPG").path, folder / "Song 7.mpg");

  Touch("Big/New.mpg");
  fs::remove(folder / "Song 7.mpg");
  Age(folder, 1800);  // still old, but another time than the kept listing's
  EXPECT_EQ(LookUpIgnoringCase(folder / "NEW.MPG").path, folder / "New.mpg");
  EXPECT_EQ(LookUpIgnoringCase(folder / "song 7.MPG").state, PathState::kMissing);
  EXPECT_EQ(LookUpIgnoringCase(folder / "Song 7.mpg").state, PathState::kMissing);

  // A folder put in the place of the listed one.
  fs::rename(folder, dir_ / "Old");
  fs::create_directories(folder);
  Touch("Big/Other.mpg");
  Age(folder, 1800);
  EXPECT_EQ(LookUpIgnoringCase(folder / "new.mpg").state, PathState::kMissing);
  EXPECT_EQ(LookUpIgnoringCase(folder / "OTHER.mpg").path, folder / "Other.mpg");
}

// Folders the process may not search or list: nothing can be said of the names in them. The
// lookups run in a child without root's privileges, where the permissions apply.
TEST_F(CaseFreeLookupTest, FoldersThatCannotBeReadAreUnreadableNotMissing) {
  Touch("Locked/Song.mpg");
  Touch("SearchOnly/Song.mpg");
  Touch("ListOnly/Song.mpg");
  Touch("Open/Song.mpg");
  fs::permissions(dir_ / "Locked", fs::perms::none);
  fs::permissions(dir_ / "SearchOnly", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(dir_ / "ListOnly", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  struct Case {
    const char* asked;
    PathState state;
  };
  const Case cases[] = {
      {"Locked/Song.mpg", PathState::kUnreadable},     {"Locked/song.MPG", PathState::kUnreadable},
      {"Locked/Gone.mpg", PathState::kUnreadable},     {"locked/song.mpg", PathState::kUnreadable},
      {"SearchOnly/Song.mpg", PathState::kFound},      {"SearchOnly/SONG.mpg", PathState::kUnreadable},
      {"ListOnly/Song.mpg", PathState::kUnreadable},   {"ListOnly/song.mpg", PathState::kUnreadable},
      {"Open/song.mpg", PathState::kFound},            {"Open/Gone.mpg", PathState::kMissing},
  };
  const auto answers = zr::testing::RunUnprivileged([&] {
    std::string out;
    for (const Case& c : cases) out += std::to_string(static_cast<int>(LookUpIgnoringCase(dir_ / c.asked).state));
    return out;
  });
  ASSERT_TRUE(answers) << "the child could not run without privileges";
  ASSERT_EQ(answers->size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ((*answers)[i] - '0', static_cast<int>(cases[i].state)) << cases[i].asked;
  }
}

}  // namespace
