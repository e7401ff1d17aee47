// Rows of the menu tables Menu (520x390 canvas) and MenuB (800x600 canvas): one node of the
// selection screen's menu tree each, or with GroupID "SELTYPE" the layout of one page kind.
// The tree: the root row has an empty (or NULL) GroupID; the children of GroupID g are the rows
// whose GroupID is g and one more character.
//
// Each of the ten rectangles n is stored in four columns whose names do not say what they hold:
// x in Left<n>, y in Right<n>, width in Top<n>, height in Bottom<n>.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zr {
class CAdoRecordset;
}

namespace zr::records {

/// A rectangle as the editor holds it, in the order of the columns Left, Top, Right, Bottom.
struct MenuRect {
  std::int32_t X = 0;       // column Left<n>
  std::int32_t Width = 0;   // column Top<n>
  std::int32_t Y = 0;       // column Right<n>
  std::int32_t Height = 0;  // column Bottom<n>
  bool operator==(const MenuRect&) const = default;
};

/// The editor's copy of one menu row. A new record is all zeros.
struct MenuRecord {
  static constexpr std::size_t kNameUnits = 32;  // text buffers, terminator included
  static constexpr std::size_t kGroupIdUnits = 32;
  static constexpr std::size_t kSqlUnits = 64;
  static constexpr std::size_t kBmpFileUnits = 128;
  static constexpr std::size_t kRectCount = 10;

  std::int32_t MenuID = 0;
  std::u16string Name;
  std::u16string GroupID;
  std::uint16_t Key = 0;  // virtual-key code on the parent's screen
  std::int32_t IsEnd = 0;
  std::int32_t EndType = 0;  // a MenuEndType code
  std::int32_t IsFull = 0;
  std::u16string SQL;
  std::array<MenuRect, kRectCount> Rect{};
  /// A picture file whose bytes the next write stores in BMP; empty leaves BMP as it is.
  std::u16string BmpFile;

  bool operator==(const MenuRecord&) const = default;
};

/// The page kinds the menu editor offers, by code.
enum MenuEndType : std::int32_t {
  EndNone, EndSongList, EndSingerList, EndSpelling, EndSongNumber, EndQueueDelete, EndQueueFront,
  EndRandom, EndSingerSpelling, EndDrinkTypes, EndDrinks, EndDrinkCode, EndDrinkBill, EndStatus,
  EndShutdownCode, EndExitCode, EndCallService, EndSpecialOffers, EndStatusControl,
  kMenuEndTypeCount
};

/// The editor's texts of the codes 0 to 18, index = code ("无", "选歌" ...).
std::span<const std::u16string_view> MenuEndTypeNames();

/// The GroupID of the page-kind rows.
inline constexpr std::u16string_view kPageKindGroupId = u"SELTYPE";

/// Rectangle `n` (1 to 10) of the current row of `rs`, as stored (x, y, width, height).
MenuRect ReadMenuRect(CAdoRecordset& rs, int n);

/// The current row of `rs` as a record (BMP is not read; BmpFile is left empty; texts longer
/// than their buffers are cut).
MenuRecord ReadCurrentMenuRow(CAdoRecordset& rs);

/// Reads the row `menuId` of `table` ("Menu" or "MenuB") through `rs` into `record` (BMP is not
/// read; BmpFile is left empty; texts longer than their buffers are cut). 0 when no row comes back.
int ReadMenuRow(CAdoRecordset& rs, std::u16string_view table, std::int32_t menuId,
                MenuRecord& record);

/// Adds (`isNew`) or updates the row `record.MenuID` of `table` from `record` (empty texts as
/// NULL); with BmpFile set stores that file's bytes in BMP. The row's MenuID is read back into
/// the record. 0, with nothing stored, when the row is missing or the picture cannot be read.
int WriteMenuRow(CAdoRecordset& rs, std::u16string_view table, MenuRecord& record, bool isNew);

/// Deletes the row `menuId` of `table`; 1 when the statement ran. (Every operation refuses a
/// table other than "Menu" and "MenuB" with 0.)
int DeleteMenuRow(CAdoRecordset& rs, std::u16string_view table, std::int32_t menuId);

}  // namespace zr::records
