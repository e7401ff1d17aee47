// The statements of the song and singer lists, in one table: the song orders (with a page
// condition and an extra filter, and without condition, as the row cache reads them) and the
// singer orders.
#pragma once

#include <string>
#include <string_view>

namespace zr::records {
struct OtherSettings;
}

namespace zr::player {

struct SongOrderStatements {
  std::u16string_view WithCondition;     // "%s %s": page condition, extra filter text
  std::u16string_view WithoutCondition;  // the whole table in this order
};

/// The statements of song order `songOrder` (OtherSettings::SongOrder); 0 for unknown values.
const SongOrderStatements& SongStatements(int songOrder);

/// The singer list statement with one "%s" for the page condition.
std::u16string_view SingerStatement(int singerListMode, int singerOrder);
/// The singer statement without condition that the row cache reads.
std::u16string_view SingerStatementWithoutCondition(int singerListMode, int singerOrder);

/// `format` with each "%s" replaced by the next of `values` (missing values as empty text).
std::u16string FillStatement(std::u16string_view format,
                             std::initializer_list<std::u16string_view> values);

}  // namespace zr::player
