#include <gtest/gtest.h>

#include <string>

#include "platform/system/text_codec.h"
#include "shared/records/text_helpers.h"

using namespace zr::records;

TEST(TextHelpers, PinyinInitialsOfUtf16AndGbkText) {
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"张三", u"ZS"},           {u"阿", u"A"},      {u"，", u" "},
      {u"歌星(现场版)", u"GX"},   {u"Love歌", u"LOVEG"},
      {u"月亮代表我的心", u"YLDBWDX"}, {u"", u""},
      // GB2312 level 2 and GBK's further characters: the first Mandarin reading's initial.
      {u"茉莉花", u"MLH"},        {u"最炫民族风", u"ZXMZF"}, {u"千千阙歌", u"QQQG"}, {u"亍", u"C"},
      {u"愛拼才會贏", u"APCHY"},  {u"歌，", u"G "},  // a symbol still has none
  };
  for (const auto& [text, initials] : cases) {
    EXPECT_EQ(PinyinInitials(text), initials);
    EXPECT_EQ(PinyinInitials(std::string_view(zr::text::Utf16ToGbk(text))),
              zr::text::Utf16ToGbk(initials));
  }
  EXPECT_EQ(PinyinInitial(zr::text::Utf16ToGbk(u"阿")), 'A');
  EXPECT_EQ(PinyinInitial("x"), 'X');
}

TEST(TextHelpers, TrimBlanks) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"\u3000 歌 星 \u3000", u"歌 星"}, {u"  ", u""}, {u"\u3000", u""}, {u"", u""}, {u"a", u"a"}};
  for (auto [text, trimmed] : cases) EXPECT_EQ(TrimBlanks(text), trimmed);
}

TEST(TextHelpers, WordCounts) {
  struct Case {
    std::u16string_view name;
    int words;        // CountWords
    int title_words;  // CountTitleWords
  };
  const Case cases[] = {
      {u"月亮代表我的心", 7, 7},
      {u"一二三四五六七八九十壹贰", 9, 9},
      {u"(Live)歌", 0, 0},
      {u"歌 星 (现场版)", 2, 2},
      {u"\u3000歌\u3000星", 3, 2},    // only the dialogs drop full-width blanks inside
      {u"（歌）星", 2, 0},            // the bracket at index 0 does not cut, the one at 2 does
      {u"歌（现场）", 4, 1},          // nor one at index 1
      {u"歌星（现场）", 2, 2},
      {u"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountWords(c.name), c.words) << zr::text::Utf16ToUtf8(c.name);
    EXPECT_EQ(CountTitleWords(c.name), c.title_words) << zr::text::Utf16ToUtf8(c.name);
  }
}
