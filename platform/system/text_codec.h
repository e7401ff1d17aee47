// Conversions between the text encodings the programs meet: UTF-16LE record text, the GBK code
// page of dBase files and the scanner (the "ANSI code page" of the venue PCs), and UTF-8 for paths
// and Qt. All conversions are total: unconvertible input is replaced by '?' rather than dropped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zr::text {

/// UTF-16 to GBK (CP936); characters outside GBK become '?'.
std::string Utf16ToGbk(std::u16string_view text);
/// GBK to UTF-16; invalid byte sequences become U+003F.
std::u16string GbkToUtf16(std::string_view text);
/// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(std::u16string_view text);
/// UTF-8 to UTF-16 (invalid sequences become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view text);
/// True when `text` is valid UTF-8, so Utf8ToUtf16 keeps all of it.
bool IsUtf8(std::string_view text);
/// GBK to UTF-8 and back, for file names and window texts of the GBK programs.
std::string GbkToUtf8(std::string_view text);
std::string Utf8ToGbk(std::string_view text);

/// The UTF-16LE bytes of `text` (no terminator), and back; an odd last byte is ignored.
std::string Utf16ToLeBytes(std::u16string_view text);
std::u16string LeBytesToUtf16(std::span<const std::uint8_t> bytes);

/// Length of a NUL-terminated UTF-16 buffer of at most `capacity` units.
std::size_t BoundedLength(const char16_t* buffer, std::size_t capacity);

}  // namespace zr::text
