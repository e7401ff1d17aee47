/*
 * Compares texts with an ICU zh_CN collator. When the collator could not be opened, or when it
 * holds two texts equal, code point order decides instead, so only identical texts compare 0.
 * UTF-16 text goes through ucol_strcoll and UTF-8 text through ucol_strcollUTF8, each with a code
 * point comparison for its own encoding.
 */
#include "platform/system/text_collation.h"

#include <unicode/ucol.h>

#include <climits>

namespace zr::text {
namespace {

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int FromIcu(UCollationResult result) { return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0); }

char32_t CodePointAt(std::u16string_view text, std::size_t& i) {
  const char16_t unit = text[i++];
  // A high surrogate followed by a low one makes one code point; an unpaired surrogate is returned
  // as it stands. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (unit >= 0xD800 && unit < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000) {
    return 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i++] - 0xDC00);
  }
  return unit;
}

// Code point order of UTF-16 text (plain code unit order puts U+E000..U+FFFF after the
// supplementary characters, UTF-8 byte order does not).
int CodePointOrder(std::u16string_view a, std::u16string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = CodePointAt(a, i);
    const char32_t y = CodePointAt(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter text sorts first.
  return i < a.size() ? 1 : (j < b.size() ? -1 : 0);
}

// UTF-8 byte order already equals code point order, so no decoding is needed.
int CodePointOrder(std::string_view a, std::string_view b) { return Sign(a.compare(b)); }

// ICU takes int lengths, so a longer text is clamped to INT_MAX.
int Length(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

void CTextCollator::Closer::operator()(UCollator* collator) const { ucol_close(collator); }

CTextCollator::CTextCollator() {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("zh_CN", &status);
  // On failure collator_ stays null, and every comparison falls back to code point order.
  if (U_FAILURE(status)) {
    ucol_close(collator);
    return;
  }
  collator_.reset(collator);
  // Composed and decomposed forms of a character sort as one.
  ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
}

CTextCollator::~CTextCollator() = default;

int CTextCollator::Compare(std::u16string_view a, std::u16string_view b) const {
  if (collator_) {
    const int order = FromIcu(ucol_strcoll(collator_.get(), reinterpret_cast<const UChar*>(a.data()),
                                           Length(a.size()), reinterpret_cast<const UChar*>(b.data()),
                                           Length(b.size())));
    if (order != 0) return order;
  }
  return CodePointOrder(a, b);
}

int CTextCollator::CompareUtf8(std::string_view a, std::string_view b) const {
  if (collator_) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(collator_.get(), a.data(), Length(a.size()), b.data(), Length(b.size()), &status);
    // A failed status is treated like equality, which hands the pair to code point order.
    if (U_SUCCESS(status) && result != UCOL_EQUAL) return FromIcu(result);
  }
  return CodePointOrder(a, b);
}

}  // namespace zr::text
