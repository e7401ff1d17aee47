#include "platform/system/text_collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system/text_codec.h"

namespace {

using zr::text::CTextCollator;

TEST(TextCollation, ChineseSortsByPinyinInUtf16AndUtf8Alike) {
  struct Case {
    std::u16string a, b;
    int order;
  };
  const Case cases[] = {
      {u"爱拼才会赢", u"北国之春", -1},  // ai before bei, though 北 has the smaller code
      {u"北国之春", u"稻香", -1},
      {u"稻香", u"爱拼才会赢", 1},
      {u"张三", u"张三丰", -1},
      {u"", u"爱", -1},
      {u"Love", u"爱", 1},   // Chinese before Latin letters
      {u"10", u"9", -1},     // text order: numbers are the lists' own kind
      {u"a", u"B", -1},
      {u"b", u"B", -1},      // equal but for case: still not 0
      {u"a\u0301", u"\u00E1", -1},  // one character to the collation: code points decide
      {u"歌", u"歌", 0},
  };
  const CTextCollator collator;
  for (const Case& c : cases) {
    const std::string a = zr::text::Utf16ToUtf8(c.a), b = zr::text::Utf16ToUtf8(c.b);
    const int utf16 = collator.Compare(c.a, c.b);
    EXPECT_EQ(collator.Compare(c.b, c.a), -utf16) << a << " " << b;
    EXPECT_EQ(utf16, c.order) << a << " " << b;
    EXPECT_EQ(collator.CompareUtf8(a, b), utf16) << a << " " << b;
  }
}

}  // namespace
