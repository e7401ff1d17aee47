// The order names sort in: Chinese text by its pinyin readings, as the Chinese-locale systems the
// programs came from sort titles and singers. One collator serves the lists' header clicks and
// the database's sorted queries, so the two always agree.
#pragma once

#include <memory>
#include <string_view>

struct UCollator;

namespace zr::text {

class CTextCollator {
 public:
  /// The collation of zh_CN, whatever the program's own locale, so that every program of a
  /// venue sorts alike.
  CTextCollator();
  ~CTextCollator();
  CTextCollator(const CTextCollator&) = delete;
  CTextCollator& operator=(const CTextCollator&) = delete;

  /// Negative, 0 or positive. Texts the collation holds equal are ordered by code point, so
  /// only identical texts compare 0 and every sort of the same rows comes out the same.
  int Compare(std::u16string_view a, std::u16string_view b) const;
  /// The same for UTF-8 text.
  int CompareUtf8(std::string_view a, std::string_view b) const;

 private:
  struct Closer {
    void operator()(UCollator* collator) const;
  };
  std::unique_ptr<UCollator, Closer> collator_;  // null when ICU has no data: code point order
};

}  // namespace zr::text
