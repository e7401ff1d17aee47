/*
 * Turns cells into the text a row line carries and back. Numbers become n with 17 significant
 * digits, dates and texts become d or t followed by their bytes in hex, and no value becomes
 * nothing, so no cell text holds a tab or line break. Decoding accepts only these forms and gives
 * nothing for anything else.
 */
#include "platform/excel/workbook_lines.h"

#include <charconv>
#include <cstdio>

namespace zr::excel {
namespace {

// The value of one hex digit in either case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  // Two digits make one byte, high digit first: "ab" gives 171.
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::string EncodeCell(const Cell& cell) {
  switch (cell.kind) {
    case CellKind::kNull: return {};
    case CellKind::kNumber: {
      char buffer[40];
      // Seventeen significant digits bring a double back unchanged through from_chars; 0.1 is
      // written n0.10000000000000001.
      std::snprintf(buffer, sizeof buffer, "n%.17g", cell.number);
      return buffer;
    }
    case CellKind::kDate: return "d" + ToHex(cell.text);
    case CellKind::kText: return "t" + ToHex(cell.text);
  }
  return {};
}

std::optional<Cell> DecodeCell(std::string_view text) {
  Cell cell;
  if (text.empty()) return cell;
  const std::string_view value = text.substr(1);
  switch (text[0]) {
    case 'n': {
      cell.kind = CellKind::kNumber;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), cell.number);
      // The whole rest must be the number, so "n", "n12x" and an out-of-range "n1e999" are all
      // refused.
      if (value.empty() || error != std::errc() || end != value.data() + value.size()) return std::nullopt;
      return cell;
    }
    case 'd':
    case 't': {
      // Checked before decoding, so an oversized hex text is refused without allocating its bytes.
      if (value.size() > 2 * kMaxCellBytes) return std::nullopt;
      auto bytes = FromHex(value);
      if (!bytes) return std::nullopt;
      cell.kind = text[0] == 'd' ? CellKind::kDate : CellKind::kText;
      cell.text = std::move(*bytes);
      return cell;
    }
    default: return std::nullopt;
  }
}

}  // namespace zr::excel
