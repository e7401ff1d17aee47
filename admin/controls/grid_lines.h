// The grid lines of the report lists: a line under every row and one at the right edge of every
// column, as the lists' grid-lines style draws them.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QPainter>
#include <QRect>

namespace zr::admin {

/// Draws the grid lines of the row drawn in `row` (viewport coordinates) below the columns of
/// `header`, in `color`.
inline void DrawRowGridLines(QPainter& painter, const QRect& row, const QHeaderView& header, const QColor& color) {
  painter.save();
  painter.setPen(color);
  painter.drawLine(row.bottomLeft(), row.bottomRight());
  int x = -header.offset();
  for (int i = 0; i < header.count(); ++i) {
    const int logical = header.logicalIndex(i);
    if (header.isSectionHidden(logical)) continue;
    x += header.sectionSize(logical);
    painter.drawLine(QPoint(x - 1, row.top()), QPoint(x - 1, row.bottom()));
  }
  painter.restore();
}

}  // namespace zr::admin
