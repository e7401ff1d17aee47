// Windows colour values (COLORREF, 0x00BBGGRR) as the programs store and name them, and the one
// conversion to a Qt colour.
#pragma once

#include <QColor>
#include <cstdint>

namespace zr::widgets {

using ColorRef = std::uint32_t;

/// The COLORREF of red, green and blue (each 0..255).
constexpr ColorRef Rgb(int r, int g, int b) {
  return static_cast<ColorRef>(r & 0xFF) | (static_cast<ColorRef>(g & 0xFF) << 8) |
         (static_cast<ColorRef>(b & 0xFF) << 16);
}

/// The Qt colour of a COLORREF (the top byte is ignored).
inline QColor ToQColor(ColorRef color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace zr::widgets
