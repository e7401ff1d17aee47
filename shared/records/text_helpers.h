// Text helpers of the song and singer dialogs: pinyin initials, blank trimming, word counts.
#pragma once

#include <string>
#include <string_view>

namespace zr::records {

/// The initial of one character given in GBK as one or two bytes: a single byte gives itself
/// upper-cased, a GB2312 level-1 character the letter of its code range, any other Chinese
/// character the initial of its first Mandarin reading, anything else a blank.
char PinyinInitial(std::string_view character);

/// Pinyin initials of a GBK text, one byte per character: blanks dropped, cut at the first
/// bracket, letters and digits upper-cased ("Love歌" gives "LOVEG"), Chinese characters as
/// PinyinInitial gives them, symbols a blank. Callers store at most 16 initials.
std::string PinyinInitials(std::string_view gbk);
/// The same for UTF-16 text: converted to GBK, and the initials back to UTF-16.
std::u16string PinyinInitials(std::u16string_view text);

/// `text` as a COLLATE NOCASE column compares it: ASCII letters upper-cased, every other
/// character as it is. Two texts the table takes for equal have the same key.
std::u16string NoCaseKey(std::u16string_view text);

/// Removes ASCII blanks (U+0020) and full-width blanks (U+3000) from both ends of `text`.
std::u16string& TrimBlanks(std::u16string& text);

/// Word count of a song name, 0..9 (9 = nine or more): ASCII blanks removed, cut at the first
/// "(" or ")" or at the first "（" or "）" from index 2 on, blanks trimmed, characters counted.
int CountWords(std::u16string_view name);

/// The word count the song edit dialogs fill in while a title is typed, 0..9: ASCII and
/// full-width blanks removed, cut at the first "(", ")", "（" or "）" wherever it stands,
/// blanks trimmed, characters counted. Unlike CountWords, a full-width bracket at index 0 or 1
/// cuts too.
int CountTitleWords(std::u16string_view title);

}  // namespace zr::records
