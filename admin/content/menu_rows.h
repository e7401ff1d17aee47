// What the menu editor page does with the rows of Menu and MenuB, without widgets: the list's
// cells, the list-filling query, the selected row's picture and the 0.65 conversion of Menu.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/menu_record.h"

namespace zr {
class CAdoConnection;
class CAdoRecordset;
}  // namespace zr

namespace zr::admin {

/// The table the page edits for the table combo's index: "MenuB" for 1, else "Menu".
std::u16string_view MenuTableForIndex(int index);

/// The list cells 1 to 8 of a row: Name, GroupID, Key "%3d", IsEnd "是"/"否", EndType "%3d",
/// IsFull "是"/"否", SQL, and rectangle 1 as "x/y/width/height".
std::array<std::u16string, 8> MenuRowCells(const records::MenuRecord& record);

/// Every row of `table` in MenuID order whose Name or GroupID holds `filter` (case ignored; an
/// empty filter keeps every row). Nothing when the table cannot be read.
std::optional<std::vector<records::MenuRecord>> ListMenuRows(CAdoRecordset& rs, std::u16string_view table,
                                                             std::u16string_view filter);

/// The BMP bytes of row `menu_id` of `table` (empty when it has none); nothing when the row
/// cannot be read.
std::optional<std::vector<std::uint8_t>> ReadMenuPicture(CAdoRecordset& rs, std::u16string_view table, std::int32_t menu_id);

/// The picture size text of the page: "%d × %d" (width, height).
std::u16string PictureSizeText(int width, int height);

/// One coordinate of the small-menu conversion: the integer part of v × 0.65 + 0.5, with 0.65
/// held in single precision and the sum formed in double (10 → 6, 20 → 13, 30 → 19).
std::int32_t ScaleMenuValue(std::int32_t value);

/// The table the conversion always works on, whatever the page shows.
inline constexpr std::u16string_view kScaledMenuTable = u"Menu";

/// Scales the 40 rectangle columns of every row of Menu with ScaleMenuValue in one transaction;
/// false, with no row changed, when any step fails.
bool ScaleMenuTable(CAdoConnection& connection);

}  // namespace zr::admin
