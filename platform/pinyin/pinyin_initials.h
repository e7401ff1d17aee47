// The pinyin converter: GBK text in, one upper-case initial letter per character out.
//
// Initials of GB2312 level-1 characters come from their code ranges (level 1 is ordered by
// pinyin, so no dictionary is needed). Every other GBK character can be looked up in a table
// generated from the Unicode Han readings (tools/pinyin-table). The programs use both;
// Coverage::Gb2312Ranges, the ranges alone, is what the table is generated around.
#pragma once

#include <string>
#include <string_view>

namespace zr::pinyin {

enum class Coverage {
  Gb2312Ranges,  // level-1 ranges only; any other double-byte character gives a blank
  FullGbk,       // the ranges first, then the generated table for the rest of GBK
};

/// The initial of the double-byte code `code` (first byte * 256 + second byte), or 0 when
/// the code has none under `coverage`. Only true GB2312 codes (both bytes 0xA1..0xFE) are
/// looked up in the ranges.
char InitialOfCode(unsigned code, Coverage coverage);

/// The initial of one character given as one or two bytes: a single byte (or an empty text)
/// gives itself upper-cased, a double-byte character its initial or a blank.
char InitialOfCharacter(std::string_view character, Coverage coverage);

/// Initials of a GBK text, one byte per character, in order. ASCII blanks are dropped, and so
/// is a full-width blank that begins at byte 2 or later of the text; the rest is cut at its
/// first "(" or ")", or at its first full-width "（" or "）" that begins at byte 2 or later;
/// letters and digits pass upper-cased ("Love歌" gives "LOVEG"); a character without an
/// initial, and a byte that is not ASCII and starts no complete character, gives a blank.
std::string InitialsOf(std::string_view gbk, Coverage coverage);

/// The scanner's converter: InitialsOf with the full GBK coverage. The result is ASCII.
std::string GbkToPinyinInitials(std::string_view gbk);

}  // namespace zr::pinyin
