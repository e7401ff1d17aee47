// Code lists of the song tables (Song, AllSong and the song-list file): languages, song types,
// and the small lists of the song dialogs, with the conversions between codes, texts and rows.
#pragma once

#include <array>
#include <string_view>

namespace zr::records {

/// Column `Lang`. The edit dialogs list the languages in code order, so a row is the code.
enum SongLanguage : int {
  kLangMandarin = 0,
  kLangCantonese = 1,
  kLangTaiwanese = 2,
  kLangEnglish = 3,
  kLangJapanese = 4,
  kLangKorean = 5,
  kLangOther = 6,
};

/// Column `Type`: plain kinds 1..6 (no 3), then decades for folk and opera (70..79), dance
/// (80..89) and film (90..99). In a decade the code ending in 0 stands for the whole group in
/// searches and the code ending in 9 is the group's "其它" row; 10 is the edit list's "其它".
enum SongType : int {
  kTypePop = 1,
  kTypeOldies = 2,
  kTypeChildren = 4,
  kTypeFestive = 5,
  kTypeRevolution = 6,
  kTypeOther = 10,
  kTypeFolkAll = 70,
  kTypeFolkOther = 79,
  kTypeDanceAll = 80,
  kTypeDanceOther = 89,
  kTypeFilmAll = 90,
  kTypeFilmOther = 99,
};

/// The text of a language code; "其它" for 6 and for every code outside 0..5.
std::u16string_view LanguageName(int code);
/// The text of a type code; "其它歌曲" for every code without a row of its own.
std::u16string_view SongTypeName(int code);
/// The code of a type list row's text, blanks trimmed from both ends first; 0 for any text
/// that is no row ("所有" rows give the group codes 70, 80, 90; the last row "其它" gives 10).
int SongTypeCode(std::u16string_view text);
/// The row of the edit dialogs' 33-row type list for a type code (32 for codes without a row).
int TypeCodeToIndex(int code);

/// The language list of the edit dialogs (row = code).
extern const std::array<std::u16string_view, 7> kLanguageList;
/// The type list of the song edit dialogs, 33 rows.
extern const std::array<std::u16string_view, 33> kSongTypeEditList;
/// The type list of the find dialog: "所有", the plain kinds, each group's "所有" row followed by
/// its rows indented by two blanks, and "其它".
extern const std::array<std::u16string_view, 37> kSongTypeFindList;

/// `HC` (row = code), `Hit` (row = code), `WavCount`, `WavType` and the word-count list
/// (row = `WordNum` - 1) of the edit dialogs.
extern const std::array<std::u16string_view, 2> kChorusList;
extern const std::array<std::u16string_view, 2> kHitList;
extern const std::array<std::u16string_view, 3> kTrackLayoutList;
extern const std::array<std::u16string_view, 2> kVocalTrackList;
extern const std::array<std::u16string_view, 9> kWordCountList;

}  // namespace zr::records
