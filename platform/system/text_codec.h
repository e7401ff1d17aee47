// Conversions between the text encodings the programs meet: UTF-16LE record text, the GBK code
// page of dBase files and the scanner (the "ANSI code page" of the venue PCs), and UTF-8 for paths
// and Qt. All conversions are total: unconvertible input is replaced by '?' rather than dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zr::text {

/// UTF-16 to GBK (CP936); characters outside GBK become '?'.
std::string Utf16ToGbk(std::u16string_view text);
/// GBK to UTF-16; invalid byte sequences become U+003F.
std::u16string GbkToUtf16(std::string_view text);
/// Whether every character of `text` has a GBK form that reads back as the same text (no '?'
/// put in for a character GBK lacks).
bool HasGbkForm(std::u16string_view text);
/// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(std::u16string_view text);
/// UTF-8 to UTF-16 (invalid sequences become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view text);
/// Utf8ToUtf16 appended to `out`, for callers that gather many values in one buffer.
void AppendUtf8ToUtf16(std::u16string& out, std::string_view text);
/// GBK to UTF-8 and back, for file names and window texts of the GBK programs.
std::string GbkToUtf8(std::string_view text);
std::string Utf8ToGbk(std::string_view text);

/// The UTF-16LE bytes of `text` (no terminator), and back; an odd last byte is ignored.
std::string Utf16ToLeBytes(std::u16string_view text);
std::u16string LeBytesToUtf16(std::span<const std::uint8_t> bytes);

/// Length of a NUL-terminated UTF-16 buffer of at most `capacity` units.
std::size_t BoundedLength(const char16_t* buffer, std::size_t capacity);

// File names. A Linux file name is bytes: normally UTF-8, but a name copied from a venue's Windows
// disk may hold GBK bytes, or anything else. Every program turns names into text and back with
// these functions, so that a name stored in a record or the database leads back to its file:
// - FileNameToUtf16 / Utf16ToFileName are exact inverses for every byte string. Valid UTF-8 is
//   decoded; each byte of anything else becomes one character U+EF80..U+EFFF (private use; GBK
//   does not use it), and so do the bytes of a name that really holds those characters.
//   Use them for stored paths (Song.FileName) and to open a file named by stored text.
// - FileNameToDisplayText is for what people read (song titles, singers, messages): a name that
//   is not UTF-8 but is valid GBK shows as its GBK text; it is not reversible.
// - FileNameToGbk gives the bytes for GBK fields (.zrs), each part between '/' on its own: a
//   UTF-8 part as GBK ('?' where GBK has no character), any other part unchanged, so a GBK name
//   keeps its bytes.

/// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
/// A file name's text, exactly reversible by Utf16ToFileName.
std::u16string FileNameToUtf16(std::string_view name);
/// The file name bytes of a text made by FileNameToUtf16 (or any text: UTF-8, with the
/// characters U+EF80..U+EFFF turned back into single bytes).
std::string Utf16ToFileName(std::u16string_view text);
/// A file name (or path) as people read it, each part between '/' on its own: UTF-8 decoded,
/// else GBK when its bytes are valid GBK, else the exact text.
std::u16string FileNameToDisplayText(std::string_view name);
/// A file name's bytes for a GBK text field: see above.
std::string FileNameToGbk(std::string_view name);

class IconvHandle;

/// Utf16ToGbk and FileNameToGbk with one converter kept open between calls, for code that converts
/// many short texts (a folder scan): opening the converter costs more than converting a name.
class GbkEncoder {
 public:
  GbkEncoder();
  ~GbkEncoder();
  GbkEncoder(const GbkEncoder&) = delete;
  GbkEncoder& operator=(const GbkEncoder&) = delete;
  /// Utf16ToGbk of `text`.
  std::string FromUtf16(std::u16string_view text);
  /// FileNameToGbk of `name`.
  std::string FromFileName(std::string_view name);

 private:
  std::unique_ptr<IconvHandle> converter_;
};

}  // namespace zr::text
