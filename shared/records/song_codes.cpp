/*
 * Holds the song code lists and converts between type codes, their texts and rows of the edit
 * list. kTypeRows is the one table behind the edit list, SongTypeName, SongTypeCode and
 * TypeCodeToIndex. A code missing from it maps to the extra row 32, and the group codes 70, 80 and
 * 90 are first turned into their group's "其它" code.
 */
#include "shared/records/song_codes.h"

#include <string>

#include "shared/records/text_helpers.h"

namespace zr::records {
namespace {

struct TypeRow {
  int code;
  std::u16string_view text;
};

// Every type code with a text of its own, in the order of the edit list (rows 0..31); the
// group codes 70, 80, 90 share the text and row of the group's "其它" code.
constexpr std::array<TypeRow, 32> kTypeRows = {{
    {1, u"流行"},         {2, u"怀旧"},         {4, u"儿童"},         {5, u"喜庆"},
    {6, u"革命"},         {71, u"民族-粤曲"},   {72, u"民族-戏曲"},   {73, u"民族-小曲"},
    {74, u"民族-京剧"},   {75, u"民族-泸剧"},   {76, u"民族-越剧"},   {77, u"民族-民歌"},
    {78, u"民族-黄梅戏"}, {79, u"民族-其它"},   {81, u"舞曲-迪斯科"}, {82, u"舞曲-伦巴"},
    {83, u"舞曲-恰恰"},   {84, u"舞曲-探戈"},   {85, u"舞曲-快四"},   {86, u"舞曲-慢四"},
    {87, u"舞曲-快三"},   {88, u"舞曲-慢三"},   {89, u"舞曲-其它"},   {91, u"电影-喜剧片"},
    {92, u"电影-爱情片"}, {93, u"电影-动作片"}, {94, u"电影-科幻片"}, {95, u"电影-战争片"},
    {96, u"电影-恐怖片"}, {97, u"电影-文艺片"}, {98, u"电影-动画片"}, {99, u"电影-其它"},
}};

// One past the last row of kTypeRows: the edit list's final "其它" row, which every unmatched code
// shows as.
constexpr int kOtherTypeRow = 32;

// 70, 80 and 90 stand for their groups and show as the group's "其它" row.
int WithoutGroupCode(int code) {
  // 70 gives 79, 80 gives 89 and 90 gives 99; other codes pass unchanged.
  return code == kTypeFolkAll || code == kTypeDanceAll || code == kTypeFilmAll ? code + 9 : code;
}

}  // namespace

const std::array<std::u16string_view, 7> kLanguageList = {u"国语", u"粤语", u"台语", u"英语",
                                                          u"日语", u"韩语", u"其它"};

// Built at compile time from kTypeRows; constinit makes it constant-initialized, so it is already
// filled when any dynamic initializer in another file reads it.
constinit const std::array<std::u16string_view, 33> kSongTypeEditList = [] {
  std::array<std::u16string_view, 33> list{};
  for (std::size_t i = 0; i < kTypeRows.size(); ++i) list[i] = kTypeRows[i].text;
  list[kOtherTypeRow] = u"其它";
  return list;
}();

const std::array<std::u16string_view, 37> kSongTypeFindList = {
    u"所有",          u"流行",          u"怀旧",          u"儿童",          u"喜庆",
    u"革命",          u"民族-所有",     u"  民族-粤曲",   u"  民族-戏曲",   u"  民族-小曲",
    u"  民族-京剧",   u"  民族-泸剧",   u"  民族-越剧",   u"  民族-民歌",   u"  民族-黄梅戏",
    u"  民族-其它",   u"舞曲-所有",     u"  舞曲-迪斯科", u"  舞曲-伦巴",   u"  舞曲-恰恰",
    u"  舞曲-探戈",   u"  舞曲-快四",   u"  舞曲-慢四",   u"  舞曲-快三",   u"  舞曲-慢三",
    u"  舞曲-其它",   u"电影-所有",     u"  电影-喜剧片", u"  电影-爱情片", u"  电影-动作片",
    u"  电影-科幻片", u"  电影-战争片", u"  电影-恐怖片", u"  电影-文艺片", u"  电影-动画片",
    u"  电影-其它",   u"其它",
};

const std::array<std::u16string_view, 2> kChorusList = {u"独唱歌曲", u"合唱歌曲"};
const std::array<std::u16string_view, 2> kHitList = {u"普通歌曲", u"推荐歌曲"};
const std::array<std::u16string_view, 3> kTrackLayoutList = {u"原唱+伴唱", u"仅有原唱",
                                                             u"仅有伴唱"};
const std::array<std::u16string_view, 2> kVocalTrackList = {u"第一音轨/左声道",
                                                            u"第二音轨/右声道"};
const std::array<std::u16string_view, 9> kWordCountList = {
    u"1字歌", u"2字歌", u"3字歌", u"4字歌", u"5字歌", u"6字歌", u"7字歌", u"8字歌", u"9字及以上"};

std::u16string_view LanguageName(int code) {
  // Codes 0..5 index the list directly; 6, negative codes and larger codes all give row 6.
  return code >= kLangMandarin && code < kLangOther ? kLanguageList[code] : kLanguageList[kLangOther];
}

std::u16string_view SongTypeName(int code) {
  const int index = TypeCodeToIndex(code);
  // Row 32 reads "其它歌曲" rather than the edit list's "其它": code 3 or 10 gives "其它歌曲", and 80 gives
  // "舞曲-其它".
  return index == kOtherTypeRow ? std::u16string_view(u"其它歌曲") : kTypeRows[index].text;
}

int SongTypeCode(std::u16string_view text) {
  std::u16string trimmed(text);
  TrimBlanks(trimmed);
  // Trimming lets the find list's indented rows match, so "  民族-粤曲" gives 71; "所有" alone matches
  // nothing and gives 0.
  for (const TypeRow& row : kTypeRows) {
    if (row.text == trimmed) return row.code;
  }
  if (trimmed == u"民族-所有") return kTypeFolkAll;
  if (trimmed == u"舞曲-所有") return kTypeDanceAll;
  if (trimmed == u"电影-所有") return kTypeFilmAll;
  // The edit list's last row gives 10, which TypeCodeToIndex maps back to row 32.
  if (trimmed == u"其它") return kTypeOther;
  return 0;
}

int TypeCodeToIndex(int code) {
  const int shown = WithoutGroupCode(code);
  // A linear search of the 32 rows: 70 becomes 79 and lands on row 13, and 80 becomes 89 and lands
  // on row 22.
  for (std::size_t i = 0; i < kTypeRows.size(); ++i) {
    if (kTypeRows[i].code == shown) return static_cast<int>(i);
  }
  return kOtherTypeRow;
}

}  // namespace zr::records
