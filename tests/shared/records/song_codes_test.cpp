/*
 * Tests the song code tables: language names by code, type codes to names and to list rows, list
 * texts back to type codes, and agreement between the edit and find lists and these mappings.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/records/song_codes.h"

using namespace zr::records;

TEST(SongCodes, LanguageNames) {
  const std::pair<int, std::u16string_view> cases[] = {
      {0, u"国语"}, {1, u"粤语"}, {5, u"韩语"}, {6, u"其它"}, {9, u"其它"}, {-1, u"其它"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(LanguageName(code), text) << code;
}

TEST(SongCodes, TypeNamesAndRows) {
  struct Case {
    int code;
    std::u16string_view name;
    int row;
  };
  // Codes 70–79, 80–89 and 90–99 form groups whose base code and last code both show the group's
  // "其它" entry, for example 70 and 79 on row 13. Unknown codes such as 0, 3, 10 and 100 show the
  // fallback name on row 32.
  const Case cases[] = {
      {1, u"流行", 0},          {2, u"怀旧", 1},          {3, u"其它歌曲", 32},
      {4, u"儿童", 2},          {6, u"革命", 4},          {10, u"其它歌曲", 32},
      {70, u"民族-其它", 13},   {71, u"民族-粤曲", 5},    {75, u"民族-泸剧", 9},
      {78, u"民族-黄梅戏", 12}, {79, u"民族-其它", 13},   {80, u"舞曲-其它", 22},
      {81, u"舞曲-迪斯科", 14}, {88, u"舞曲-慢三", 21},   {89, u"舞曲-其它", 22},
      {90, u"电影-其它", 31},   {91, u"电影-喜剧片", 23}, {98, u"电影-动画片", 30},
      {99, u"电影-其它", 31},   {0, u"其它歌曲", 32},     {100, u"其它歌曲", 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SongTypeName(c.code), c.name) << c.code;
    EXPECT_EQ(TypeCodeToIndex(c.code), c.row) << c.code;
  }
}

TEST(SongCodes, TypeCodesOfListTexts) {
  // Blanks around the text, including the full-width one, are trimmed first. A group's "所有" text
  // gives its base code, "其它" gives 10, and empty text, "所有" and "其它歌曲" give 0.
  const std::pair<std::u16string_view, int> cases[] = {
      {u"流行", 1},        {u"  民族-粤曲", 71}, {u"民族-所有", 70}, {u"舞曲-所有", 80},
      {u"电影-所有", 90},  {u"  电影-其它", 99}, {u"其它", 10},      {u"其它歌曲", 0},
      {u"", 0},            {u"所有", 0},         {u"　革命 ", 6},
  };
  for (const auto& [text, code] : cases) {
    EXPECT_EQ(SongTypeCode(text), code) << code;
  }
}

TEST(SongCodes, EveryListRowSavesACodeThatShowsOnTheSameRow) {
  // A row saved by its text and shown again lands on the row it came from.
  for (std::size_t row = 0; row < kSongTypeEditList.size(); ++row) {
    // Text, then code, then row must land on the start row. For example, row 32 "其它" gives code
    // 10, which maps back to row 32.
    EXPECT_EQ(TypeCodeToIndex(SongTypeCode(kSongTypeEditList[row])), static_cast<int>(row)) << row;
  }
  // Each find-list row but "所有" gives a code; the group rows give the group codes.
  for (std::size_t row = 1; row < kSongTypeFindList.size(); ++row) {
    // The loop starts at row 1, leaving out the one row that is expected to give 0.
    EXPECT_NE(SongTypeCode(kSongTypeFindList[row]), 0) << row;
  }
  // These entries pin the list layout that the row mappings above depend on.
  EXPECT_EQ(kSongTypeEditList[32], u"其它");
  EXPECT_EQ(kSongTypeFindList[6], u"民族-所有");
  EXPECT_EQ(kSongTypeFindList.back(), u"其它");
}
