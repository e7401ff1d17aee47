/*
 * Checks VariantToLong and VariantToText case by case over the Variant types. It also checks the
 * date helpers that move between date parts, text and automation dates (days since 1899-12-30,
 * with the time of day as the fraction). Last, it checks that WideToNarrow and NarrowToWide fill
 * fixed buffers of kAnsiBufferSize.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "platform/db/variant.h"
#include "platform/system/text_codec.h"
#include "shared/db/ansi_text.h"
#include "shared/db/variant_convert.h"

using namespace zr;
using db::Variant;

namespace {

// The optional is dereferenced unchecked, so only real calendar dates may be passed.
double Ole(int y, int mo, int d, int h, int mi, int s) { return *db::OleDateFromParts({y, mo, d, h, mi, s}); }

// 16-bit values are sign-extended, so Ui2 65535 gives -1. Reals add 0.5 and truncate toward zero:
// -2.5 becomes -2.0 and gives -2, and -3.7 becomes -3.2 and gives -3. Currency counts
// ten-thousandths and rounds half to even: 25000 is 2.5 and gives 2, while 35000 is 3.5 and gives
// 4.
TEST(VariantToLong, FollowsTheTypeTable) {
  const struct {
    Variant value;
    // Text skips leading blanks, takes an optional sign and the leading digits, and saturates on
    // overflow. It reads only the first 19 characters, so nineteen zeros followed by 1234 gives 0.
    // Dates, I8, Null, empty and bytes all give 0.
    std::int32_t expected;
  } cases[] = {
      {Variant::I2(-5), -5},
      {Variant::Bool(true), -1},
      {Variant::Bool(false), 0},
      {Variant::Ui2(65535), -1},  // 16 bits sign-extended
      {Variant::Ui2(32768), -32768},
      {Variant::I4(-2000000000), -2000000000},
      {Variant::Ui4(4294967295u), -1},
      {Variant::Int(77), 77},
      {Variant::R8(2.5), 3},
      {Variant::R8(-2.5), -2},  // + 0.5, then toward zero
      {Variant::R8(-3.7), -3},
      {Variant::R4(1.49f), 1},
      {Variant::R8(1e300), 2147483647},  // saturates instead of overflowing
      {Variant::R8(std::nan("")), 0},
      {Variant::Currency(25000), 2},  // 2.5 rounds to even
      {Variant::Currency(35000), 4},
      {Variant::Decimal(-1.5), -2},
      {Variant::Text(u"  -42abc"), -42},
      {Variant::Text(u"+17"), 17},
      {Variant::Text(u"abc"), 0},
      {Variant::Text(u"12345678901234567890123"), 2147483647},
      {Variant::Text(u"00000000000000000001234"), 0},  // only the first 19 characters count
      {Variant::NarrowText("88"), 88},
      {Variant::WideText(u"-9"), -9},
      {Variant::I1(-1), 255},  // bytes are zero-extended
      {Variant::Ui1(200), 200},
      {Variant::Date(Ole(2006, 11, 7, 0, 0, 0)), 0},
      {Variant::I8(5), 0},
      {Variant::Null(), 0},
      {Variant(), 0},
      {Variant::Bytes({1, 2}), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VariantToLong(c.value), c.expected)
        << "type " << c.value.Type() << " " << text::Utf16ToUtf8(VariantToText(c.value));
  }
}

// I8 keeps its low 32 bits, so 0x100000005 shows as 5. R4 prints four decimals, while R8 and
// Decimal print eight. Currency is divided by 10000 with trailing zeros dropped: 123450 shows as
// 12.345. The bits of Ui4 print as signed, while I1 prints unsigned. Void prints its value as
// lowercase hex right-aligned in eight places, blobs print [BLOB], and other types print UN_KNOW.
TEST(VariantToText, FollowsTheTypeTable) {
  const struct {
    Variant value;
    std::u16string expected;
  } cases[] = {
      {Variant(), u""},
      {Variant::Null(), u""},
      {Variant::I2(-7), u"-7"},
      {Variant::I4(123456), u"123456"},
      {Variant::Ui4(4294967295u), u"-1"},
      {Variant::I8(0x100000005LL), u"5"},  // the low 32 bits
      {Variant::R4(1.5f), u"1.5000"},
      {Variant::R8(2.0 / 3.0), u"0.66666667"},
      {Variant::Decimal(1.25), u"1.25000000"},
      {Variant::Currency(123450), u"12.345"},
      {Variant::Currency(-10000), u"-1"},
      {Variant::Date(Ole(2006, 11, 7, 9, 5, 3)), u"2006-11-07 09:05:03"},
      {Variant::Date(Ole(1899, 12, 29, 6, 0, 0)), u"1899-12-29 06:00:00"},  // before the epoch
      {Variant::Text(u"月亮"), u"月亮"},
      {Variant::NarrowText(text::Utf16ToGbk(u"歌手")), u"歌手"},
      {Variant::Bool(true), u"TRUE"},
      {Variant::Bool(false), u"FALSE"},
      {Variant::I1(-1), u"255"},
      {Variant::Ui2(65535), u"65535"},
      {Variant::Raw(db::kVtVoid, 0xABC), u"     abc"},
      {Variant::Bytes({1}), u"[BLOB]"},
      {Variant::Raw(db::kVtBlob, 0, {1, 2}), u"[BLOB]"},
      {Variant::Raw(db::kVtDispatch), u"UN_KNOW"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VariantToText(c.value), c.expected) << "type " << c.value.Type();
  }
}

TEST(DateValues, ConvertBetweenPartsTextAndAutomationDates) {
  EXPECT_EQ(*db::OleDateFromParts({1899, 12, 30, 0, 0, 0}), 0.0);
  // Two days past the epoch plus half a day: 1900-01-01 12:00 is 2.5.
  EXPECT_EQ(*db::OleDateFromParts({1900, 1, 1, 12, 0, 0}), 2.5);
  // Before the epoch the day counts down but the time still adds its fraction in magnitude: -1 -
  // 0.25 = -1.25.
  EXPECT_EQ(*db::OleDateFromParts({1899, 12, 29, 6, 0, 0}), -1.25);
  // February 29 is accepted only in a leap year, and a year of 99 is refused rather than widened.
  EXPECT_FALSE(db::OleDateFromParts({2006, 2, 29, 0, 0, 0}));
  EXPECT_TRUE(db::OleDateFromParts({2004, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(db::OleDateFromParts({99, 1, 1, 0, 0, 0}));
  // Just under a whole day rounds up to the next midnight.
  EXPECT_EQ(*db::PartsFromOleDate(1.0 - 1e-7), (db::DateParts{1899, 12, 31, 0, 0, 0}));
  // 1e9 days lies past any year the parts can hold.
  EXPECT_FALSE(db::PartsFromOleDate(1e9));
  // Accepted forms are year-first with dashes, slashes or a T, and month/day/year with AM/PM;
  // surrounding blanks are ignored.
  for (const char* text : {"2006-11-07 09:05:03", " 11/7/2006 9:05:03 AM ", "2006/11/07 09:05:03", "2006-11-07T09:05:03"}) {
    EXPECT_EQ(db::ParseDateText(text), (db::DateParts{2006, 11, 7, 9, 5, 3})) << text;
  }
  EXPECT_EQ(db::ParseDateText("2006-11-07"), (db::DateParts{2006, 11, 7, 0, 0, 0}));
  // Time-only text takes the epoch date 1899-12-30, and 12:15 AM is 00:15.
  EXPECT_EQ(db::ParseDateText("21:30"), (db::DateParts{1899, 12, 30, 21, 30, 0}));
  EXPECT_EQ(db::ParseDateText("12:15 AM"), (db::DateParts{1899, 12, 30, 0, 15, 0}));
  // Refused are empty text, month 13, hour 25, a two-digit year, words and trailing text.
  for (const char* text : {"", "2006-13-01", "2006-11-07 25:00", "11/7/06", "yesterday", "2006-11-07 09:05:03 x"}) {
    EXPECT_FALSE(db::ParseDateText(text)) << text;
  }
  // DateTime reports an impossible date through its valid flag instead of an empty optional.
  EXPECT_FALSE(db::DateTime::FromParts({2006, 2, 30, 0, 0, 0}).valid);
  EXPECT_TRUE(db::DateTime::Now().valid);
}

TEST(AnsiText, ConvertsIntoBoundedBuffersWithoutSplittingCharacters) {
  std::array<char, kAnsiBufferSize> narrow{};
  EXPECT_EQ(std::string(WideToNarrow(u"歌手A", narrow)), text::Utf16ToGbk(u"歌手A"));
  // 1023 bytes of room: "a" then 512 two-byte characters would need 1025, so 511 fit.
  const std::u16string long_text = u"a" + std::u16string(600, u'歌');
  WideToNarrow(long_text, narrow);
  EXPECT_EQ(std::string(narrow.data()).size(), 1023u);
  EXPECT_EQ(text::GbkToUtf16(narrow.data()), u"a" + std::u16string(511, u'歌'));
  const std::u16string even_text(600, u'歌');
  // 600 two-byte characters: 511 take 1022 bytes, and a 512th would need 1024 of the 1023.
  WideToNarrow(even_text, narrow);
  EXPECT_EQ(std::string(narrow.data()).size(), 1022u);  // a half character is never kept

  std::array<char16_t, kAnsiBufferSize> wide{};
  EXPECT_EQ(std::u16string(NarrowToWide(text::Utf16ToGbk(u"月亮"), wide)), u"月亮");
  // 2000 narrow bytes are cut to 1023 characters, which leaves the last slot for the terminator.
  NarrowToWide(std::string(2000, 'x'), wide);
  EXPECT_EQ(std::u16string(wide.data()).size(), 1023u);
}

}  // namespace
