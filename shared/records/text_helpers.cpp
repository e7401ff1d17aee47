/*
 * Text helpers built on IsBlank, which knows the ASCII and the full-width blank, and CappedLength,
 * which caps a count at nine. The pinyin functions leave the work to the generated table with full
 * GBK coverage; the UTF-16 overload goes through GBK and back. Word counts count UTF-16 units
 * after blanks and brackets are handled.
 */
#include "shared/records/text_helpers.h"

#include <algorithm>

#include "platform/pinyin/pinyin_initials.h"
#include "platform/system/text_codec.h"

namespace zr::records {
namespace {

constexpr char16_t kFullWidthBlank = u'\u3000';
constexpr int kMaxWordCount = 9;

bool IsBlank(char16_t c) { return c == u' ' || c == kFullWidthBlank; }

int CappedLength(const std::u16string& text) {
  return static_cast<int>(std::min<std::size_t>(text.size(), kMaxWordCount));
}

}  // namespace

// The level-1 ranges alone leave every other Chinese character blank (茉莉花 would read " LH"), so
// the generated table fills in the rest: the same letters the scanner stores.
char PinyinInitial(std::string_view character) {
  return pinyin::InitialOfCharacter(character, pinyin::Coverage::FullGbk);
}

std::string PinyinInitials(std::string_view gbk) { return pinyin::InitialsOf(gbk, pinyin::Coverage::FullGbk); }

std::u16string PinyinInitials(std::u16string_view text) {
  return text::GbkToUtf16(PinyinInitials(std::string_view(text::Utf16ToGbk(text))));
}

std::u16string NoCaseKey(std::u16string_view text) {
  std::u16string key(text);
  for (char16_t& c : key) {
    // Only a..z change, matching COLLATE NOCASE, which folds ASCII letters only.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return key;
}

std::u16string& TrimBlanks(std::u16string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
  // For an all-blank text, first ends at end() and last at begin(), so first > last; this branch
  // covers that case as well as the empty text.
  if (first >= last) {
    text.clear();
  } else {
    text = std::u16string(first, last);
  }
  return text;
}

int CountWords(std::u16string_view name) {
  std::u16string text;
  for (const char16_t c : name) {
    if (c != u' ') text.push_back(c);
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Indexes count after ASCII blanks are gone: "（1）歌" is cut at the "）" at index 2, leaving
    // "（1", which counts 2.
    if (c == u'(' || c == u')' || (i >= 2 && (c == u'（' || c == u'）'))) {
      text.resize(i);
      break;
    }
  }
  return CappedLength(TrimBlanks(text));
}

int CountTitleWords(std::u16string_view title) {
  std::u16string text;
  for (const char16_t c : title) {
    if (c == u'(' || c == u')' || c == u'（' || c == u'）') break;
    if (!IsBlank(c)) text.push_back(c);
  }
  return CappedLength(TrimBlanks(text));
}

}  // namespace zr::records
