// Paints the selection screen's canvas items into its canvas image.
#pragma once

#include <QImage>
#include <span>

#include "player/selection/canvas_items.h"

namespace zr::player {

/// Paints `items` in order into `canvas`: pictures stretched, fills, and texts in the heavy
/// "宋体" at their pixel height, black shadow at +1, +1 first.
void PaintCanvasItems(QImage& canvas, std::span<const CanvasItem> items);

}  // namespace zr::player
