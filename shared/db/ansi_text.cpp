/*
 * Both directions convert the whole input through the system codec first, then copy into the fixed
 * buffer only the complete characters that fit before the terminator.
 */
#include "shared/db/ansi_text.h"

#include <algorithm>
#include <string>

#include "platform/system/text_codec.h"

namespace zr {

char* WideToNarrow(std::u16string_view wide, std::span<char, kAnsiBufferSize> out) {
  const std::string gbk = text::Utf16ToGbk(wide);
  std::size_t n = 0;
  while (n < gbk.size()) {
    // A GBK lead byte (0x81-0xFE) starts a two-byte character.
    const std::size_t step = static_cast<unsigned char>(gbk[n]) >= 0x81 && n + 1 < gbk.size() ? 2 : 1;
    if (n + step > out.size() - 1) break;
    n += step;
  }
  std::copy_n(gbk.begin(), n, out.begin());
  out[n] = '\0';
  return out.data();
}

char16_t* NarrowToWide(std::string_view narrow, std::span<char16_t, kAnsiBufferSize> out) {
  const std::u16string wide = text::GbkToUtf16(narrow);
  std::size_t n = std::min(wide.size(), out.size() - 1);
  // Dropping a trailing high surrogate keeps a pair whole: with a pair at units 1022 and 1023, n
  // falls from 1023 to 1022.
  if (n > 0 && n < wide.size() && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
  std::copy_n(wide.begin(), n, out.begin());
  out[n] = u'\0';
  return out.data();
}

}  // namespace zr
