// What the selection screen asks to draw on its canvas: pictures stretched into rectangles,
// filled rectangles and shadowed texts, in drawing order. The page code builds them, the
// renderer paints them, and tests read them.
#pragma once

#include <QImage>
#include <string>

#include "platform/widgets/color_ref.h"
#include "player/selection/menu_page.h"

namespace zr::player {

using widgets::ColorRef;
using widgets::Rgb;

/// Windows text formats (DrawText flags) the pages use.
enum TextFormat : unsigned {
  kDtLeft = 0x00, kDtCenter = 0x01, kDtRight = 0x02, kDtVCenter = 0x04, kDtWordBreak = 0x10,
  kDtSingleLine = 0x20,
};
inline constexpr unsigned kFormatLeft = kDtLeft | kDtVCenter | kDtSingleLine;
inline constexpr unsigned kFormatCentre = kDtCenter | kDtVCenter | kDtSingleLine;
inline constexpr unsigned kFormatRight = kDtRight | kDtVCenter | kDtSingleLine;
inline constexpr unsigned kFormatWrapped = kDtCenter | kDtWordBreak;

inline constexpr ColorRef kWhite = Rgb(255, 255, 255);
inline constexpr ColorRef kYellow = Rgb(255, 255, 0);
inline constexpr ColorRef kRed = Rgb(255, 0, 0);
inline constexpr ColorRef kBlue = Rgb(0, 0, 255);
inline constexpr ColorRef kGreen = Rgb(0, 255, 0);
inline constexpr ColorRef kCyan = Rgb(0, 255, 255);
inline constexpr ColorRef kMagenta = Rgb(255, 0, 255);
inline constexpr ColorRef kBlack = Rgb(0, 0, 0);

struct CanvasItem {
  enum Kind { Picture, Fill, Text };
  Kind kind = Fill;
  PageRect rect;
  QImage picture;       // Picture: drawn stretched into rect
  ColorRef colour = 0;  // Fill and Text
  std::u16string text;  // Text
  int fontHeight = 0;   // Text: pixel height of the heavy "宋体"
  unsigned format = 0;  // Text: TextFormat flags
  bool shadow = true;   // Text: black copy at +1, +1 first
};

}  // namespace zr::player
