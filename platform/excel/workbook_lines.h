// The lines in which the workbook reader program hands the cells of a workbook to the program
// that loads it. A workbook is parsed in that separate, short-lived process, so that a damaged
// or hostile file can at worst end the reader; the loading side checks every line it gets.
//
//   zrworkbook 1
//   book <sheets>
//   then for each sheet:
//     sheet <rows> <columns> <name in hex>
//     kinds <one digit per column: 0 no value, 1 number, 2 date, 3 text>   (rows 2 onwards)
//     row<TAB><cell>...   one line per row, first row first, exactly <columns> cells each
//   end
//
// A cell is empty (no value), n<number>, d<date in the stored form, in hex> or t<text in hex>;
// texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zr::excel {

inline constexpr std::string_view kWorkbookLinesVersion = "zrworkbook 1";
/// Bounds the loading side holds the reader to: well past the largest sheets and cell texts the
/// file format allows (65,536 rows, 256 columns, 32,767 characters), and a row line of 64 MB.
inline constexpr unsigned kMaxSheetRows = 1u << 20;
inline constexpr unsigned kMaxSheetColumns = 1u << 14;
inline constexpr unsigned kMaxSheets = 1u << 16;
inline constexpr std::size_t kMaxCellBytes = 1u << 20;
inline constexpr std::size_t kMaxLineBytes = 64u << 20;

enum class CellKind : std::uint8_t { kNull = 0, kNumber = 1, kDate = 2, kText = 3 };

struct Cell {
  CellKind kind = CellKind::kNull;
  double number = 0;
  std::string text;  // text, or a date in the stored form
};

/// `bytes` as lowercase hex digits.
std::string ToHex(std::string_view bytes);
/// The bytes of `hex` (an even count of hex digits), or nothing.
std::optional<std::string> FromHex(std::string_view hex);

/// One cell as a line carries it, and back (nothing when the text is not a cell).
std::string EncodeCell(const Cell& cell);
std::optional<Cell> DecodeCell(std::string_view text);

}  // namespace zr::excel
