// The UTF-8/UTF-16 converters give what glibc's iconv gives, replacements included: checked on
// hand-picked malformed input and on random bytes and units against iconv itself.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/system/text_codec.h"

namespace {

// iconv over the whole input; each unconvertible unit of `unit` bytes becomes `replacement`.
std::string IconvConvert(const char* to, const char* from, std::string input, const std::string& replacement,
                         std::size_t unit) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out;
  std::vector<char> buffer(4 * input.size() + 16);
  char* in = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    char* dst = buffer.data();
    std::size_t room = buffer.size();
    const std::size_t rc = iconv(cd, &in, &left, &dst, &room);
    out.append(buffer.data(), dst - buffer.data());
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    out += replacement;
    const std::size_t skip = std::min(unit, left);
    in += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::u16string IconvUtf8ToUtf16(const std::string& bytes) {
  const std::string le = IconvConvert("UTF-16LE", "UTF-8", bytes, std::string("\xFD\xFF", 2), 1);
  return zr::text::LeBytesToUtf16({reinterpret_cast<const std::uint8_t*>(le.data()), le.size()});
}

std::string IconvUtf16ToUtf8(const std::u16string& text) {
  return IconvConvert("UTF-8", "UTF-16LE", zr::text::Utf16ToLeBytes(text), "\xEF\xBF\xBD", 2);
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[4];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", c);
    out += digits;
  }
  return out;
}

TEST(UtfConversion, Utf8MatchesIconvOnMalformedInput) {
  const std::string cases[] = {
      "",
      "plain ascii",
      "\xE6\x9C\x88\xE4\xBA\xAE",          // two CJK characters
      "\xF0\x9F\x8E\xA4 mic",              // outside the BMP: a surrogate pair
      "\xE6\x9C",                          // cut at the end
      "\xE6\x9C" "a",                      // cut in the middle
      "\xC0\xAF",                          // overlong '/'
      "\xE0\x80\xAF",                      // overlong, three bytes
      "\xF0\x80\x80\xAF",                  // overlong, four bytes
      "\xED\xA0\x80",                      // an encoded surrogate
      "\xF4\x90\x80\x80",                  // above U+10FFFF
      "\xF8\x88\x80\x80\x80",              // a five-byte form
      "\x80\xBF",                          // lone continuation bytes
      "\xFE\xFF",                          // bytes never used in UTF-8
      "\xD4\xC2\xC1\xC1",                  // GBK bytes of two characters
      std::string("a\0b", 3),              // an embedded NUL
      "\xEF\xBB\xBF" "bom",                // a byte-order mark is a character
  };
  for (const std::string& input : cases) {
    EXPECT_EQ(zr::text::Utf8ToUtf16(input), IconvUtf8ToUtf16(input)) << Hex(input);
  }
}

TEST(UtfConversion, Utf16MatchesIconvOnUnpairedSurrogates) {
  const std::u16string cases[] = {
      u"", u"月亮代表我的心", u"\U0001F3A4", std::u16string(1, char16_t(0xD800)),
      std::u16string(1, char16_t(0xDC00)), std::u16string({char16_t(0xD800), u'a'}),
      std::u16string({char16_t(0xDC00), char16_t(0xD800)}), std::u16string({u'x', char16_t(0xDBFF)}),
      std::u16string({char16_t(0xFFFE), char16_t(0xFFFF), char16_t(0xFEFF)}),
  };
  for (const std::u16string& input : cases) {
    EXPECT_EQ(zr::text::Utf16ToUtf8(input), IconvUtf16ToUtf8(input)) << input.size() << " units";
  }
}

TEST(UtfConversion, RandomInputMatchesIconv) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 12, '\0');
    // Bytes near the boundaries of the sequence forms are the ones that matter.
    static const unsigned char kBytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                           0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    for (char& c : bytes) c = static_cast<char>(kBytes[random() % sizeof kBytes]);
    ASSERT_EQ(zr::text::Utf8ToUtf16(bytes), IconvUtf8ToUtf16(bytes)) << Hex(bytes);

    std::u16string units(random() % 8, u'\0');
    static const char16_t kUnits[] = {0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800, 0xDBFF,
                                      0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    for (char16_t& u : units) u = kUnits[random() % (sizeof kUnits / sizeof kUnits[0])];
    ASSERT_EQ(zr::text::Utf16ToUtf8(units), IconvUtf16ToUtf8(units)) << units.size() << " units";
  }
}

}  // namespace
