/*
 * Computes the input pages' geometry as plain values: pad cells with the keys they send,
 * equal-height bands and shifted rectangles. It also wraps page numbers and maps letter codes.
 * Every function depends only on its arguments and holds no state. Coordinates are derived in
 * floating point and rounded half up to canvas pixels.
 */
#include "player/selection/page_builder.h"

namespace zr::player {

// E.g. 12.5 becomes 13 and 12.4 becomes 12; the cast cuts toward zero.
int RoundHalfUp(double value) { return static_cast<int>(value + 0.5); }

std::vector<PadCell> LetterPadCells(const PageRect& area) {
  const double height = area.Bottom - area.Top;
  const double width = area.Right - area.Left;
  std::vector<PadCell> cells;
  cells.reserve(27);
  // Cell n sits in row n/6 and column n%6. Each edge is rounded from its own fraction of the area,
  // so neighbouring cells share edges without gaps. E.g. in a 600x500 area, cell 7 (row 1, column
  // 1) spans 100..200 across and 100..200 down.
  for (int n = 0; n < 27; ++n) {
    const int i = n / 6, j = n % 6;
    const PageRect cell{area.Left + RoundHalfUp(width / 6 * j), area.Top + RoundHalfUp(height * 0.2 * i),
                        area.Left + RoundHalfUp(width / 6 * (j + 1)), area.Top + RoundHalfUp(height * 0.2 * (i + 1))};
    // Cells 0..25 send 193..218; cell 26 sends the wildcard.
    const std::uint8_t key = n < 26 ? static_cast<std::uint8_t>(kLetterPadFirstKey + n) : kLetterPadWildcardKey;
    cells.push_back({cell, key});
  }
  return cells;
}

std::vector<PadCell> KeypadCells(const PageRect& area, std::uint8_t confirmKey, std::uint8_t backKey) {
  const double height = area.Bottom - area.Top;
  const double width = area.Right - area.Left;
  const std::uint8_t keys[4][3] = {{'7', '8', '9'}, {'4', '5', '6'}, {'1', '2', '3'}, {'0', confirmKey, backKey}};
  std::vector<PadCell> cells;
  cells.reserve(12);
  for (int n = 0; n < 4; ++n) {
    for (int i = 0; i < 3; ++i) {
      // Same shared-edge rounding as the letter pad, with row n from the top and column i from the
      // left.
      const PageRect cell{area.Left + RoundHalfUp(width / 3 * i), area.Top + RoundHalfUp(height / 4 * n),
                          area.Left + RoundHalfUp(width / 3 * (i + 1)), area.Top + RoundHalfUp(height / 4 * (n + 1))};
      cells.push_back({cell, keys[n][i]});
    }
  }
  return cells;
}

PageRect Band(const PageRect& area, int index, int count) {
  // Integer division drops the remainder, so up to count-1 pixels at the bottom belong to no band;
  // count must not be zero.
  const int height = (area.Bottom - area.Top) / count;
  const int top = area.Top + index * height;
  return {area.Left, top, area.Right, top + height};
}

PageRect Moved(const PageRect& rect, int dx, int dy) {
  return {rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
}

// E.g. with 5 pages, page 6 gives 1, page 0 gives 5 and page 3 gives 3. The popup is cleared
// first, so it stays empty whenever no wrap happens.
int WrapPageNumber(int page, int pages, std::u16string_view& popup) {
  popup = {};
  if (pages <= 0) return 1;
  if (page > pages) {
    popup = u"到底啦";
    return 1;
  }
  if (page < 1) {
    popup = u"到顶啦";
    return pages;
  }
  return page;
}

char16_t LetterOfCode(int code) {
  if (code >= 1 && code <= 26) return static_cast<char16_t>(u'A' + code - 1);
  if (code == 27) return u'?';
  return 0;
}

}  // namespace zr::player
