// The drawing the popups and the banner share: "宋体" heavy at a pixel height, texts with a black
// shadow one pixel right and down, colours given as COLORREF (0x00BBGGRR), and the pictures.
#pragma once

#include <QFont>
#include <QImage>
#include <cstdint>
#include <string>

#include "player/app/monitor_placement.h"

class QPainter;

namespace zr::popups {

/// How a text sits in its rectangle horizontally (always one line, vertically centred).
enum class TextAlign { Left, Centre, Right };

/// One text a popup or the banner was asked to draw, in canvas coordinates.
struct DrawnText {
  std::u16string text;
  ScreenRect rect;
  std::uint32_t colour = 0;  // COLORREF
  TextAlign align = TextAlign::Centre;
  int fontHeight = 0;
  bool operator==(const DrawnText&) const = default;
};

/// "宋体", heavy, `pixelHeight` pixels high.
QFont HeavySongTi(int pixelHeight);
/// The popups' background pictures (bitmap 130: bars and messages, 131: status texts) and the
/// program icon, from the program's resources; a null image when missing.
QImage LoadPlayerBitmap(int id);
/// The program icon's picture.
QImage LoadPlayerIcon();
/// Draws `text` in black at `rect` + (1, 1), then in `colour` at `rect`: one line, vertically
/// centred, aligned as asked.
void DrawShadowedText(QPainter& painter, const DrawnText& text, const QFont& font);

}  // namespace zr::popups
