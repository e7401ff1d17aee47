/*
 * Provides the drawing the popups share: the heavy font, the pictures from the Qt resources
 * (registered once on first use), and texts drawn with a one-pixel black shadow.
 */
#include "player/popups/popup_drawing.h"

#include <QPainter>

#include "platform/widgets/color_ref.h"

// Q_INIT_RESOURCE is called from global scope because the macro declares the resource function in
// the scope where it is used.
static void InitPlayerResources() { Q_INIT_RESOURCE(player); }

namespace zr::popups {

namespace {

void EnsureResources() {
  // The function-local static runs the registration only once, on the first load, whichever loader
  // comes first.
  static const bool done = (InitPlayerResources(), true);
  (void)done;
}

QRect ToQRect(const ScreenRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

QFont HeavySongTi(int pixelHeight) {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(pixelHeight);
  font.setWeight(QFont::Black);
  return font;
}

QImage LoadPlayerBitmap(int id) {
  EnsureResources();
  if (id == 130) return QImage(QStringLiteral(":/player/popup_bar.png"));
  if (id == 131) return QImage(QStringLiteral(":/player/popup_text.png"));
  return {};
}

QImage LoadPlayerIcon() {
  EnsureResources();
  return QImage(QStringLiteral(":/player/zrplayer.png"));
}

void DrawShadowedText(QPainter& painter, const DrawnText& text, const QFont& font) {
  int flags = Qt::AlignVCenter | Qt::TextSingleLine;
  flags |= text.align == TextAlign::Left ? Qt::AlignLeft : text.align == TextAlign::Right ? Qt::AlignRight
                                                                                          : Qt::AlignHCenter;
  const QString string = QString::fromStdU16String(text.text);
  painter.setFont(font);
  QRect rect = ToQRect(text.rect);
  // The shadow is drawn first so the coloured text lies over it.
  painter.setPen(Qt::black);
  painter.drawText(rect.translated(1, 1), flags, string);
  painter.setPen(zr::widgets::ToQColor(text.colour));
  painter.drawText(rect, flags, string);
}

}  // namespace zr::popups
