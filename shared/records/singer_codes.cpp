/*
 * Helpers around singer names. They match a song's singer field against a name with a simple case
 * fold, name the singer categories by code, and find a singer's picture in the program's Singer
 * folder.
 */
#include "shared/records/singer_codes.h"

#include <system_error>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"

namespace zr::records {
namespace {

// Upper case of the letters a name can hold: ASCII, Latin-1 and full-width Latin.
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  // Latin-1 lower-case letters from 0xE0 map 0x20 down; 0xF7 is a sign with no capital, and 0xFF
  // lies outside the range, so both stay.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  // Full-width a to z sit 0x20 above their capitals, as in ASCII.
  if (c >= u'ａ' && c <= u'ｚ') return static_cast<char16_t>(c - 0x20);
  return c;
}

bool SameUpperCased(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace

const std::array<std::u16string_view, 7> kSingerCategoryList = {
    u"内地男歌手", u"内地女歌手", u"港台男歌手", u"港台女歌手",
    u"国外男歌手", u"国外女歌手", u"乐团组合"};

std::u16string_view SingerCategoryName(int code) {
  // Codes from 0 up to but not including kSingerGroup name their own entry; every other code,
  // negative or too large, gets the entry at kSingerGroup.
  return code >= 0 && code < kSingerGroup ? kSingerCategoryList[code] : kSingerCategoryList[kSingerGroup];
}

bool SongNamesSinger(std::u16string_view song_singer, std::u16string_view singer_name) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = song_singer.find(u'/', start);
    const std::u16string_view part = song_singer.substr(
        start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start);
    // For "A/B" against "b", the part "A" fails and "B" matches after upper-casing. An empty part,
    // from "A//B" or a trailing slash, matches only an empty name.
    if (SameUpperCased(part, singer_name)) return true;
    if (slash == std::u16string_view::npos) return false;
    start = slash + 1;
  }
}

std::u16string UpperCasedName(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& c : upper) c = Upper(c);
  return upper;
}

std::filesystem::path SingerPicturePath(std::u16string_view singer_name) {
  // An empty name, one with either slash, and "." or ".." give no path, so the lookup stays a
  // plain file name inside Singer.
  if (singer_name.empty() || singer_name.find_first_of(u"/\\") != std::u16string_view::npos ||
      singer_name == u"." || singer_name == u"..") {
    return {};
  }
  const std::filesystem::path found = system::FindIgnoringCase(
      system::ProgramFolder() + "Singer/" + text::Utf16ToUtf8(singer_name) + ".jpg");
  std::error_code ec;
  // An empty result means no picture, and anything found that is not a regular file also counts as
  // none.
  return !found.empty() && std::filesystem::is_regular_file(found, ec) ? found : std::filesystem::path();
}

}  // namespace zr::records
