/*
 * Checks how GBK text becomes upper-case pinyin initials under two coverages: `Gb2312Ranges` maps
 * only level-1 characters through letter ranges and gives other double-byte characters a blank,
 * while `FullGbk` also looks characters up in a table. `InitialsOf` walks the text character by
 * character, so lead and trail bytes are never paired across two characters. ASCII letters and
 * digits pass through, ASCII blanks are dropped, and brackets cut the text. `CUnihanReadings`
 * parses reading lines into initials. The fixture tests compare every code of both coverages
 * against the installed readings file, loaded once and shared.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/pinyin/pinyin_initials.h"
#include "platform/pinyin/unihan_readings.h"
#include "platform/system/text_codec.h"

using zr::pinyin::Coverage;
using zr::pinyin::InitialsOf;

namespace {

// Test inputs are written in UTF-8 and turned into the GBK bytes that the initials functions
// expect.
std::string Gbk(const std::string& utf8) { return zr::text::Utf8ToGbk(utf8); }

// The two expected results differ only for characters outside the level-1 ranges. For example, 亍
// gives a blank with ranges but C with the full table.
struct InitialsCase {
  const char* name;
  std::string gbk;
  std::string ranges;  // with the level-1 ranges only
  std::string full;    // with the whole-GBK table
};

}  // namespace

TEST(PinyinInitials, FollowTheTextRules) {
  const InitialsCase cases[] = {
      {"two level-1 characters", Gbk("张三"), "ZS", "ZS"},
      {"first code of A", Gbk("阿"), "A", "A"},
      {"GB2312 symbol", Gbk("，"), " ", " "},
      {"cut at an ASCII bracket", Gbk("歌星(现场版)"), "GX", "GX"},
      {"ASCII bracket first", Gbk("(歌)星"), "", ""},
      {"Latin letters upper-cased", Gbk("Love歌"), "LOVEG", "LOVEG"},
      {"digits pass", Gbk("2046"), "2046", "2046"},
      {"ASCII blanks dropped", Gbk(" 张 三 "), "ZS", "ZS"},
      {"level-2 character", Gbk("亍"), " ", "C"},
      {"GBK extension character", Gbk("丂"), " ", "K"},
      {"full-width blank at the start stays", Gbk("　歌"), " G", " G"},
      {"full-width blank after one byte stays", Gbk("A　B"), "A B", "A B"},
      {"full-width blank later is dropped", Gbk("歌　星"), "GX", "GX"},
      {"full-width bracket at the start stays", Gbk("（歌星"), " GX", " GX"},
      {"full-width bracket later cuts", Gbk("歌星（现场）"), "GX", "GX"},
      {"cut lead byte at the end", Gbk("张") + "\xD5", "Z ", "Z "},
  };
  // `GbkToPinyinInitials` must match the `FullGbk` result in every case, so it is checked as the
  // full-table path.
  for (const InitialsCase& c : cases) {
    EXPECT_EQ(InitialsOf(c.gbk, Coverage::Gb2312Ranges), c.ranges) << c.name;
    EXPECT_EQ(InitialsOf(c.gbk, Coverage::FullGbk), c.full) << c.name;
    EXPECT_EQ(zr::pinyin::GbkToPinyinInitials(c.gbk), c.full) << c.name;
  }
}

TEST(PinyinInitials, FindBlanksAndBracketsOnCharacterBoundaries) {
  // 啊 ends in 0xA1 and 、 starts with 0xA1: the bytes "A1 A1" across them are no blank.
  EXPECT_EQ(InitialsOf(Gbk("歌啊、"), Coverage::Gb2312Ranges), "GA ");
  // 埃 ends in 0xA3 and ā starts with 0xA8: no "（" across them.
  EXPECT_EQ(InitialsOf(Gbk("歌埃ā星"), Coverage::Gb2312Ranges), "GA X");
}

TEST(PinyinInitials, LookUpRangesOnlyForGb2312Codes) {
  // 0xB140 lies numerically inside the span of B but is a GBK extension character, not
  // one of the level-1 characters read with B.
  const std::string extension("\xB1\x40", 2);
  // Guards the premise: the two bytes must decode to exactly one character, so the test is about a
  // real extension code rather than an invalid pair.
  ASSERT_EQ(zr::text::GbkToUtf16(extension).size(), 1u);
  EXPECT_EQ(InitialsOf(extension, Coverage::Gb2312Ranges), " ");
  // Only requires that the table not claim B from the numeric span; the character's real initial
  // is left to the table test below.
  EXPECT_NE(InitialsOf(extension, Coverage::FullGbk), "B");
  // Range ends are inclusive.
  const std::pair<unsigned, char> ends[] = {
      {0xB0A1, 'A'}, {0xB0C4, 'A'}, {0xB0C5, 'B'}, {0xB9FE, 'H'}, {0xBBF7, 'J'},
      {0xC5BD, 'O'}, {0xD4D0, 'Y'}, {0xD4D1, 'Z'}, {0xD7F9, 'Z'}, {0xD7FA, 0},
      {0xB0A0, 0},
  };
  // A 0 letter means the code lies outside every range: 0xD7FA is past the last Z code, and 0xB0A0
  // has a trail byte below the 0xA1 where level-1 rows start.
  for (const auto& [code, letter] : ends) {
    EXPECT_EQ(zr::pinyin::InitialOfCode(code, Coverage::Gb2312Ranges), letter) << std::hex << code;
  }
}

TEST(PinyinInitials, SingleCharacterTexts) {
  EXPECT_EQ(zr::pinyin::InitialOfCharacter("a", Coverage::Gb2312Ranges), 'A');
  EXPECT_EQ(zr::pinyin::InitialOfCharacter("", Coverage::Gb2312Ranges), '\0');
  EXPECT_EQ(zr::pinyin::InitialOfCharacter(Gbk("中"), Coverage::Gb2312Ranges), 'Z');
  // Only the first character counts, so "中国" gives Z as "中" does. An empty text gives '\0' and an
  // ASCII letter is upper-cased.
  EXPECT_EQ(zr::pinyin::InitialOfCharacter(Gbk("中国"), Coverage::Gb2312Ranges), 'Z');
}

TEST(UnihanReadings, ReadsEveryReadingField) {
  zr::pinyin::CUnihanReadings readings;
  // Tab-separated lines, with comments and non-reading fields such as kCantonese ignored, and a CR
  // before the line break tolerated.
  readings.Parse(
      "# comment\n"
      "U+4E00\tkHanyuPinlu\tyī(32747)\n"
      "U+4E00\tkMandarin\tyī\n"
      "U+5355\tkMandarin\tdān\n"
      "U+5355\tkXHC1983\t0117.100:chán 0207.100:dān 0999.090:shàn\n"
      "U+963F\tkHanyuPinyin\t64119.110:ē,ě,ā,ǎ,à\n"
      "U+55EF\tkMandarin\tńg\r\n"
      "U+5452\tkTGHZ2013\t001.010:ḿ\n"
      "U+4E00\tkCantonese\tjat1\n");
  EXPECT_EQ(readings.Initials(0x4E00), "Y");
  // dān from kMandarin comes first, then the kXHC1983 readings add C and S; the second dān adds no
  // second D.
  EXPECT_EQ(readings.Initials(0x5355), "DCS");  // kMandarin first
  // Tone marks are stripped to a base letter, and repeated letters (ē, ě, then ā, ǎ, à) collapse
  // to E then A.
  EXPECT_EQ(readings.Initials(0x963F), "EA");
  EXPECT_EQ(readings.Initials(0x55EF), "N");
  EXPECT_EQ(readings.Initials(0x5452), "M");
  // A code point with no reading line gives an empty string.
  EXPECT_EQ(readings.Initials(0x4E01), "");
}

// Outside checks against the Unicode Han readings of Debian's unicode-data.
class PinyinAgainstUnihan : public ::testing::Test {
 protected:
  struct Loaded {
    zr::pinyin::CUnihanReadings readings;
    // Members initialise in declaration order, so `readings` exists before `Load` runs. The
    // function-local static in `Data()` loads the file once for all tests of the fixture.
    bool ok = readings.Load(zr::pinyin::DefaultUnihanReadingsFile());
  };
  static const Loaded& Data() {
    static const Loaded data;
    return data;
  }
  void SetUp() override { ASSERT_TRUE(Data().ok) << "unicode-data is not installed"; }
  static const zr::pinyin::CUnihanReadings& Readings() { return Data().readings; }

  static char32_t CodePoint(unsigned code) {
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    const std::u16string text = zr::text::GbkToUtf16(std::string_view(bytes, 2));
    // A decode to one UTF-16 unit other than '?' yields that code point. Anything else, including
    // a pair of surrogate units, yields 0.
    return text.size() == 1 && text[0] != u'?' ? text[0] : 0;
  }
};

TEST_F(PinyinAgainstUnihan, LevelOneRangesAgreeWithAReading) {
  // Every level-1 character's range letter is the initial of one of its readings (for
  // characters of several readings not always of the most common one, e.g. 单 sits under D
  // but also reads chán and shàn).
  int characters = 0;
  std::string disagreements;
  // Level-1 characters fill lead bytes 0xB0 to 0xD7 and trails 0xA1 to 0xFE, stopping at 0xD7F9:
  // 39 rows of 94 plus 89 in the last row gives the 3755 checked below.
  for (unsigned lead = 0xB0; lead <= 0xD7; ++lead) {
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      const unsigned code = lead * 256 + trail;
      if (code > 0xD7F9) break;
      const char letter = zr::pinyin::InitialOfCode(code, Coverage::Gb2312Ranges);
      ASSERT_NE(letter, 0) << std::hex << code;
      const char32_t cp = CodePoint(code);
      ASSERT_NE(cp, 0u) << std::hex << code;
      ++characters;
      const std::string initials = Readings().Initials(cp);
      // A letter is wrong only if it is none of the character's initials. Each miss is formatted
      // as a table entry with its readings, for inspection.
      if (initials.find(letter) != std::string::npos) continue;
      char line[64];
      std::snprintf(line, sizeof line, "{0x%04X, '%c'},  // U+%04X %s\n", code, letter,
                    static_cast<unsigned>(cp), initials.c_str());
      disagreements += line;
    }
  }
  EXPECT_EQ(characters, 3755);
  EXPECT_EQ(disagreements, "");
}

TEST_F(PinyinAgainstUnihan, TableHoldsThePreferredReadingOfEveryOtherCharacter) {
  std::string stale;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const unsigned code = lead * 256 + trail;
      // Covers the whole double-byte space except trail 0x7F and the codes the ranges already
      // answer. The table must hold the first initial of the readings, which is kMandarin's when
      // present, or 0 when there is no reading or no decode.
      if (trail == 0x7F || zr::pinyin::InitialOfCode(code, Coverage::Gb2312Ranges) != 0) continue;
      const char32_t cp = CodePoint(code);
      const std::string initials = cp != 0 ? Readings().Initials(cp) : std::string();
      const char expected = initials.empty() ? 0 : initials[0];
      if (zr::pinyin::InitialOfCode(code, Coverage::FullGbk) != expected) {
        char line[32];
        std::snprintf(line, sizeof line, "0x%04X ", code);
        stale += line;
      }
    }
  }
  EXPECT_EQ(stale, "") << "regenerate platform/pinyin/gbk_initials_table.inc with tools/pinyin-table";
}
