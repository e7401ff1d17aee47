/*
 * Checks three singer helpers: the category text for a numeric code, whether a song's singer field
 * names a given singer, and where a singer's picture file is found. The first two tests run fixed
 * cases, and the last builds a folder on disk and points ZR_PROGRAM_FOLDER at it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "shared/records/singer_codes.h"

using namespace zr::records;

// Codes 0, 3 and 5 each have their own text, while 6, 9 and -1 all give the same group text, so
// codes past the named range or below zero fall back to it.
TEST(SingerCodes, CategoryNames) {
  const std::pair<int, std::u16string_view> cases[] = {
      {0, u"内地男歌手"}, {3, u"港台女歌手"}, {5, u"国外女歌手"},
      {6, u"乐团组合"},   {9, u"乐团组合"},   {-1, u"乐团组合"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(SingerCategoryName(code), text) << code;
}

TEST(SingerCodes, SongsNameSingers) {
  struct Case {
    std::u16string_view song_singer;
    std::u16string_view name;
    bool names;
  };
  // The field splits on '/', and each part must match the whole name, ignoring case and full-width
  // letters. Empty parts from "A//B" do no harm, empty matches only empty, and a leading blank is
  // not trimmed.
  const Case cases[] = {
      {u"ABC/DEF", u"ABC", true},   {u"ABC/DEF", u"def", true}, {u"ABCD", u"ABC", false},
      {u"ABC", u"ABCD", false},     {u"刘德华", u"刘德华", true}, {u"ａｂ/x", u"ＡＢ", true},
      {u"", u"", true},             {u"", u"ABC", false},       {u"ABC", u"", false},
      {u"A//B", u"B", true},        {u"A/B/C", u"C", true},     {u" ABC", u"ABC", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SongNamesSinger(c.song_singer, c.name), c.names)
        << std::string(c.song_singer.begin(), c.song_singer.end());
  }
}

TEST(SingerCodes, PicturesLiveInTheSingerFolder) {
  // The pid keeps parallel runs apart, and only files under Singer/ of this folder should be
  // found.
  const auto venue = std::filesystem::temp_directory_path() / ("zr_singer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(venue / "Singer");
  std::ofstream(venue / "Singer" / "王菲.JPG") << "x";
  std::ofstream(venue / "outside.jpg") << "x";
  ::setenv("ZR_PROGRAM_FOLDER", venue.c_str(), 1);
  // The returned path keeps the .JPG extension as it is on disk.
  EXPECT_EQ(SingerPicturePath(u"王菲"), venue / "Singer" / "王菲.JPG");
  EXPECT_EQ(SingerPicturePath(u"张学友"), std::filesystem::path());
  // outside.jpg exists one level up, yet a name climbing out with ".." gets an empty path.
  EXPECT_EQ(SingerPicturePath(u"../outside"), std::filesystem::path());
  ::unsetenv("ZR_PROGRAM_FOLDER");
  std::filesystem::remove_all(venue);
}
