/*
 * Holds the SQL text of the song and singer lists as constant tables and picks entries from
 * setting values; FillStatement then puts the caller's text in place of each "%s". Song statements
 * are looked up by order number, and out-of-range numbers fall back to the first order. Singer
 * statements come from two 2x2 tables indexed by list mode and order. The returned references and
 * views point into static storage, so they stay valid for the whole run.
 */
#include "player/selection/list_statements.h"

#include <array>

namespace zr::player {
namespace {

// The index is the song order setting, so the entries' order matters, and a new order also needs
// the array size raised. In each pair, the first statement's two "%s" take the page condition and
// then the extra filter text.
constexpr std::array<SongOrderStatements, 11> kSongOrders = {{
    {u"select * from song where %s %s order by DBCount desc",
     u"select * from song order by DBCount desc"},
    {u"select * from song where %s %s order by DTDB desc , LastDB desc , DBCount desc",
     u"select * from song order by DTDB desc , LastDB desc , DBCount desc"},
    {u"select * from song where %s %s order by PY", u"select * from song order by PY"},
    {u"select * from song where %s %s order by WordNum", u"select * from song order by WordNum"},
    {u"select * from song where %s %s order by Lang", u"select * from song order by Lang"},
    {u"select * from song where %s %s order by Type", u"select * from song order by Type"},
    // Singers in pinyin order, as ZRSetup's Song page sorts them.
    {u"select * from song where %s %s order by Singer collate PINYIN",
     u"select * from song order by Singer collate PINYIN"},
    {u"select * from song where %s %s order by PY,WordNum", u"select * from song order by PY,WordNum"},
    {u"select * from song where %s %s order by WordNum,PY", u"select * from song order by WordNum,PY"},
    {u"select * from song where %s %s order by Lang,WordNum",
     u"select * from song order by Lang,WordNum"},
    {u"select * from song where %s %s order by Lang,PY", u"select * from song order by Lang,PY"},
}};

// [all singers][by pinyin]
constexpr std::u16string_view kSingers[2][2] = {
    {u"select * from Singer where SongCount>0 AND %s order by SongCount desc",
     u"select * from Singer where SongCount>0 AND %s order by PY"},
    {u"select * from Singer where %s order by SongCount desc",
     u"select * from Singer where %s order by PY"},
};
// Same layout as kSingers without the condition. Row 0 keeps SongCount>0, so that list leaves out
// singers with no songs.
constexpr std::u16string_view kSingersWithoutCondition[2][2] = {
    {u"select * from Singer where SongCount>0 order by SongCount desc",
     u"select * from Singer where SongCount>0 order by PY"},
    {u"select * from Singer order by SongCount desc", u"select * from Singer order by PY"},
};

}  // namespace

// Any order outside 0..10, negatives included, gets entry 0 (by DBCount descending).
const SongOrderStatements& SongStatements(int songOrder) {
  return songOrder >= 0 && songOrder < static_cast<int>(kSongOrders.size()) ? kSongOrders[songOrder]
                                                                            : kSongOrders[0];
}

// Any nonzero list mode picks the row without SongCount>0. Only order 1 sorts by PY; every other
// order value sorts by SongCount descending. E.g. (0, 2) gives the SongCount>0 statement ordered
// by SongCount desc.
std::u16string_view SingerStatement(int singerListMode, int singerOrder) {
  return kSingers[singerListMode != 0][singerOrder == 1];
}

std::u16string_view SingerStatementWithoutCondition(int singerListMode, int singerOrder) {
  return kSingersWithoutCondition[singerListMode != 0][singerOrder == 1];
}

// Scans the format once and copies it, putting the next value in place of each "%s". Surplus
// values are dropped, and a '%' not followed by 's' is copied as is. E.g. "a %s-%s" with {x} gives
// "a x-".
std::u16string FillStatement(std::u16string_view format,
                             std::initializer_list<std::u16string_view> values) {
  std::u16string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // The bounds check keeps a '%' in the last position from reading past the end; it is copied as
    // text.
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
      if (next != values.end()) out += *next++;
      // Skips the 's' so it is not copied.
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

}  // namespace zr::player
