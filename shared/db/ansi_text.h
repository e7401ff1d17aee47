// Wide text to and from the system ANSI code page (GBK), into the fixed 1024-unit buffers the
// dBase imports and exports use.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zr {

inline constexpr std::size_t kAnsiBufferSize = 1024;

/// `wide` in GBK into `out`, cut before a character that would not fit with the terminator;
/// always zero-terminated. Returns out.data().
char* WideToNarrow(std::u16string_view wide, std::span<char, kAnsiBufferSize> out);
/// GBK `narrow` as UTF-16 into `out`, cut the same way (a surrogate pair is never split).
char16_t* NarrowToWide(std::string_view narrow, std::span<char16_t, kAnsiBufferSize> out);

}  // namespace zr
