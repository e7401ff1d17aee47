// The cells of the input pages' pads and lists, in canvas coordinates: where each key's area
// lies and which key it sends. The pages draw and register what these compute; tests check
// them without drawing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "player/selection/menu_page.h"

namespace zr::player {

/// One cell of a pad: its area and the key it sends.
struct PadCell {
  PageRect Rect;
  std::uint8_t Key = 0;
  bool operator==(const PadCell&) const = default;
};

/// Rounds as the layouts do: add 0.5 and cut.
int RoundHalfUp(double value);

/// Key codes of the letter pad: a letter's code plus 128, and the wildcard.
inline constexpr std::uint8_t kLetterPadFirstKey = 193;  // 'A' + 128
inline constexpr std::uint8_t kLetterPadLastKey = 218;   // 'Z' + 128
inline constexpr std::uint8_t kLetterPadWildcardKey = 191;  // '?' + 128

/// The 27 cells of the letter pad in `area`: 5 rows of 6, A to Z row by row, the wildcard in
/// the 27th cell; the last three cells stay empty.
std::vector<PadCell> LetterPadCells(const PageRect& area);

/// The 12 cells of a 4 x 3 keypad in `area`: '7' '8' '9' on top, then '4' '5' '6', '1' '2' '3',
/// and at the bottom '0', `confirmKey`, `backKey`.
std::vector<PadCell> KeypadCells(const PageRect& area, std::uint8_t confirmKey, std::uint8_t backKey);

/// Band `index` of `count` equal bands of `area`, top to bottom (heights cut as integers).
PageRect Band(const PageRect& area, int index, int count);

/// `rect` moved by (dx, dy).
PageRect Moved(const PageRect& rect, int dx, int dy);

/// The page number wrapped into 1..pages, with the popup text that says so ("到底啦" past the
/// end, "到顶啦" before the start; empty otherwise). An empty list stays on page 1 silently.
int WrapPageNumber(int page, int pages, std::u16string_view& popup);

/// The letter of a two-digit letter code: 1..26 'A'..'Z', 27 '?', 0 for any other code.
char16_t LetterOfCode(int code);

}  // namespace zr::player
