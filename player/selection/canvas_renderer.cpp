/*
 * Paints a list of canvas items into an image with one QPainter, turning each item's rectangle and
 * DrawText flags into Qt's. Pictures are stretched into their rectangle without smoothing, and
 * fills take the item's colour. Text items change the font only when their height differs from the
 * previous text's. A shadowed text draws a black copy one pixel down and right before the coloured
 * one.
 */
#include "player/selection/canvas_renderer.h"

#include <QFont>
#include <QPainter>
#include <QString>

namespace zr::player {
namespace {

QFont HeavyFont(int pixelHeight) {
  // "宋体" at a cell height as the Windows font of that height would be: the substitution of the
  // window programs draws it in AR PL UMing CN.
  QFont font(QString::fromUtf16(u"宋体"));
  // A zero or negative height becomes 1 pixel.
  font.setPixelSize(std::max(1, pixelHeight));
  font.setWeight(QFont::Black);
  font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  return font;
}

int QtFlags(unsigned format) {
  int flags = 0;
  if (format & kDtCenter) flags |= Qt::AlignHCenter;
  else if (format & kDtRight) flags |= Qt::AlignRight;
  else flags |= Qt::AlignLeft;
  if (format & kDtSingleLine) {
    flags |= Qt::TextSingleLine;
    flags |= (format & kDtVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
    // Breaking anywhere lets lines without spaces, such as Chinese text, still wrap.
    if (format & kDtWordBreak) flags |= Qt::TextWordWrap | Qt::TextWrapAnywhere;
  }
  return flags;
}

QRect ToQRect(const PageRect& r, int dx = 0, int dy = 0) {
  // Right and Bottom lie one past the last pixel, while QRect from two points includes both, hence
  // the -1. Example: Left 10 and Right 20 give x 10 to 19, a width of 10.
  return QRect(QPoint(r.Left + dx, r.Top + dy), QPoint(r.Right - 1 + dx, r.Bottom - 1 + dy));
}

}  // namespace

void PaintCanvasItems(QImage& canvas, std::span<const CanvasItem> items) {
  if (canvas.isNull() || items.empty()) return;
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // -1 matches no item's height, so the first text item always sets the font.
  int fontHeight = -1;
  for (const CanvasItem& item : items) {
    switch (item.kind) {
      case CanvasItem::Picture:
        if (!item.picture.isNull()) painter.drawImage(ToQRect(item.rect), item.picture);
        break;
      case CanvasItem::Fill:
        painter.fillRect(ToQRect(item.rect), widgets::ToQColor(item.colour));
        break;
      case CanvasItem::Text: {
        if (item.fontHeight != fontHeight) {
          painter.setFont(HeavyFont(item.fontHeight));
          fontHeight = item.fontHeight;
        }
        const QString text = QString::fromStdU16String(item.text);
        const int flags = QtFlags(item.format);
        // Clipped to the rectangle, as DrawText without DT_NOCLIP does.
        if (item.shadow) {
          painter.setPen(Qt::black);
          painter.drawText(ToQRect(item.rect, 1, 1), flags, text);
        }
        painter.setPen(widgets::ToQColor(item.colour));
        painter.drawText(ToQRect(item.rect), flags, text);
        break;
      }
    }
  }
}

}  // namespace zr::player
