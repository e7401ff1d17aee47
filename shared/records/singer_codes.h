// Singer categories (column `Type` of table Singer), the rule by which a song names a singer,
// and where a singer's picture is.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace zr::records {

enum SingerCategory : int {
  kSingerMainlandMale = 0,
  kSingerMainlandFemale = 1,
  kSingerHongKongTaiwanMale = 2,
  kSingerHongKongTaiwanFemale = 3,
  kSingerForeignMale = 4,
  kSingerForeignFemale = 5,
  kSingerGroup = 6,
};

/// The category texts in code order (the singer dialogs' list).
extern const std::array<std::u16string_view, 7> kSingerCategoryList;

/// The text of a category code; every code outside 0..5 reads "乐团组合".
std::u16string_view SingerCategoryName(int code);

/// Whether a song's `Singer` text names the singer: one of its parts split at '/' equals the
/// name when both are upper-cased ("ABC/DEF" names "def"; "ABCD" does not name "ABC"). An
/// empty text names only an empty name.
bool SongNamesSinger(std::u16string_view song_singer, std::u16string_view singer_name);

/// `name` upper-cased as SongNamesSinger compares it (ASCII, Latin-1 and full-width letters).
std::u16string UpperCasedName(std::u16string_view name);

/// The singer's picture, ProgramFolder() + "Singer/" + name + ".jpg" (matched without case);
/// empty when there is none or the name holds a path separator.
std::filesystem::path SingerPicturePath(std::u16string_view singer_name);

}  // namespace zr::records
