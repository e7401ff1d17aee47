#include "scanner/scan/ktv_dir.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "song_tree.h"
#include "tests/platform/system/unprivileged_child.h"

using zr::scanner::CKTVDir;
using zr::scanner::SongEntry;
using zr::scanner::testing::SongTree;

namespace {

struct Expected {
  const char* title;
  const char* singer;
  int wordNum;
  const char* py;
  const char* file;  // below the root
};

// Singers and files in byte order of their names; the Live sub-folder, the root's file, the
// symbolic links and every name without a song extension are left out.
const Expected kVenue[] = {
    {"It's Me", "O'Brien", 7, "IT'SME", "O'Brien/It's Me.mpg"},
    {"Duet", "Singer A", 4, "DUET", "Singer A/Duet.RMVB"},
    {"Song", "Singer A", 4, "SONG", "Singer A/Song.MPG"},
    {"Song", "Singer A", 4, "SONG", "Singer A/Song.rm"},
    {"a", "Singer A", 1, "A", "Singer A/a.dat"},
    {"b", "Singer A", 1, "B", "Singer A/b.vob"},
    {"c", "Singer A", 1, "C", "Singer A/c.mpeg"},
    {"d", "Singer A", 1, "D", "Singer A/d.avi"},
    {"e", "Singer A", 1, "E", "Singer A/e.mkv"},
    {"f", "Singer A", 1, "F", "Singer A/f.wmv"},
    {"g", "Singer A", 1, "G", "Singer A/g.asf"},
    {"h", "Singer A", 1, "H", "Singer A/h.mov"},
    {"Love歌 Mix", "邓丽君", 9, "LOVEGMIX", "邓丽君/Love歌 Mix.mkv"},
    {"十二个字的歌名一二三四五六七", "邓丽君", 9, "SEGZDGMYESSWLQ", "邓丽君/十二个字的歌名一二三四五六七.vob"},
    {"月亮代表我的心", "邓丽君", 7, "YLDBWDX", "邓丽君/月亮代表我的心.mpg"},
    {"甜蜜蜜(Live版)", "邓丽君", 9, "TMM", "邓丽君/甜蜜蜜(Live版).avi"},
};

void ExpectVenue(const CKTVDir& scan, const std::string& root) {
  EXPECT_EQ(scan.SingerCount(), 4);  // the empty folder counts, the link does not
  ASSERT_EQ(scan.SongCount(), static_cast<int>(std::size(kVenue)));
  for (std::size_t i = 0; i < std::size(kVenue); ++i) {
    const SongEntry& entry = scan.Entries()[i];
    const Expected& expected = kVenue[i];
    SCOPED_TRACE(expected.file);
    EXPECT_EQ(entry.Index, static_cast<int>(i));
    EXPECT_EQ(entry.Title, expected.title);
    EXPECT_EQ(entry.Singer, expected.singer);
    EXPECT_EQ(entry.WordNum, expected.wordNum);
    EXPECT_EQ(entry.PY, expected.py);
    EXPECT_EQ(entry.FilePath, root + expected.file);
    EXPECT_EQ(std::tie(entry.Type, entry.Lang, entry.HC, entry.DBCount, entry.WavCount, entry.WavType,
                       entry.WavValue, entry.WavSpeed),
              std::make_tuple(1, 0, 0, 0, 0, 1, 0, 0));
  }
}

TEST(KTVDir, TakesTheSongFilesOfFirstLevelFolders) {
  SongTree tree("venue");
  tree.MakeVenue();
  CKTVDir scan(tree.Root());
  ASSERT_TRUE(scan.Scan());
  ExpectVenue(scan, tree.Root());

  // A root typed without its trailing slash scans the same.
  std::string typed = tree.Root();
  typed.pop_back();
  CKTVDir again(typed);
  ASSERT_TRUE(again.Scan());
  EXPECT_EQ(again.RootText(), tree.Root());
  ExpectVenue(again, tree.Root());
}

TEST(KTVDir, PinyinIsCutAfterFifteenLetters) {
  SongTree tree("long");
  tree.File("S/ABCDEFGHIJKLMNOPQRST.mpg");
  CKTVDir scan(tree.Root());
  ASSERT_TRUE(scan.Scan());
  ASSERT_EQ(scan.SongCount(), 1);
  EXPECT_EQ(scan.Entries()[0].PY, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(scan.Entries()[0].WordNum, 9);
}

TEST(KTVDir, MissingRootGivesNoResult) {
  SongTree tree("missing");
  CKTVDir scan((tree.Path() / "nowhere").string());
  EXPECT_FALSE(scan.Scan());
  EXPECT_EQ(scan.SingerCount(), 0);
  EXPECT_EQ(scan.SongCount(), 0);
}

TEST(KTVDir, RootsAreNormalised) {
  const std::string here = std::filesystem::current_path().string();
  const std::pair<const char*, std::string> cases[] = {
      {"/x/tree", "/x/tree/"},        {"/x/tree/", "/x/tree/"},    {"/x/./tree", "/x/tree/"},
      {"/x//tree//", "/x/tree/"},     {"/x/a/../tree", "/x/tree/"}, {"/", "/"},
      {"tree/.", here + "/tree/"},    {"", ""},
  };
  for (const auto& [typed, root] : cases) {
    EXPECT_EQ(zr::scanner::NormalisedRoot(typed), root) << typed;
    EXPECT_EQ(CKTVDir(typed).RootText(), root) << typed;
  }
}

// A name copied from a Windows disk keeps its GBK bytes; its length and pinyin are those of its text.
TEST(KTVDir, GbkNamesKeepTheirBytes) {
  SongTree tree("gbk");
  const std::string singer = "\xB5\xCB\xC0\xF6\xBE\xFD";  // 邓丽君
  const std::string title = "\xD4\xC2\xC1\xC1\xB4\xFA\xB1\xED\xCE\xD2\xB5\xC4\xD0\xC4";  // 月亮代表我的心
  tree.File(singer + "/" + title + ".mpg");
  CKTVDir scan(tree.Root());
  ASSERT_TRUE(scan.Scan());
  ASSERT_EQ(scan.SongCount(), 1);
  const SongEntry& entry = scan.Entries()[0];
  EXPECT_EQ(entry.Title, title);
  EXPECT_EQ(entry.Singer, singer);
  EXPECT_EQ(entry.FilePath, tree.Root() + singer + "/" + title + ".mpg");
  EXPECT_EQ(entry.WordNum, 7);
  EXPECT_EQ(entry.PY, "YLDBWDX");
}

// A singer folder that cannot be read is noted; the scan goes on with the others.
TEST(KTVDir, FoldersThatCannotBeListedAreNoted) {
  SongTree tree("locked");
  tree.File("Open/a.mpg");
  tree.File("Shut/b.mpg");
  std::filesystem::permissions(tree.Path() / "Shut", std::filesystem::perms::none);
  const auto seen = zr::testing::RunUnprivileged([&] {
    CKTVDir scan(tree.Root());
    if (!scan.Scan()) return std::string("not scanned");
    std::string out = std::to_string(scan.SingerCount()) + " " + std::to_string(scan.SongCount());
    for (const std::string& folder : scan.UnreadableFolders()) out += " " + folder;
    return out;
  });
  std::filesystem::permissions(tree.Path() / "Shut", std::filesystem::perms::owner_all);
  ASSERT_TRUE(seen) << "the child could not run without privileges";
  EXPECT_EQ(*seen, "2 1 " + tree.Root() + "Shut/");
}

// Only regular files are songs: a pipe or a socket named like a video is no song file (opening a
// pipe to look at it would wait for a writer), and the scan goes past it.
TEST(KTVDir, TakesOnlyRegularFiles) {
  SongTree tree("special");
  tree.File("Singer/Real.mpg");
  const std::filesystem::path pipe = tree.Path() / "Singer/Pipe.mpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << std::strerror(errno);
  const std::filesystem::path socketPath = tree.Path() / "Singer/Socket.avi";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  CKTVDir scan(tree.Root());
  ASSERT_TRUE(scan.Scan());
  ::close(fd);
  ASSERT_EQ(scan.SongCount(), 1);
  EXPECT_EQ(scan.Entries()[0].FilePath, tree.Root() + "Singer/Real.mpg");
}

TEST(KTVDir, SongExtensionsAreExactNames) {
  for (const char* yes : {"dat", "vob", "mpg", "mpeg", "avi", "mkv", "rmvb", "rm", "wmv", "asf", "mov"}) {
    EXPECT_TRUE(zr::scanner::IsSongExtension(yes)) << yes;
  }
  // Parts of the list, or names that span two of its entries, are no extension of it.
  for (const char* no : {"", "m", "rmv", "mpg|avi", "b.mpg", "MPG", "mp4"}) {
    EXPECT_FALSE(zr::scanner::IsSongExtension(no)) << no;
  }
}

}  // namespace
