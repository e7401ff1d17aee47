/*
 * Replays the layout's DrawOp lists on a QPainter. The constructor builds the title and body fonts
 * for the painter's device and loads the footer logo from the library's resources. Draw then
 * paints one page's ops in order, setting a font only when a text op needs a different one from
 * the last.
 */
#include "admin/printing/song_book_painter.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

#include "platform/widgets/window_program.h"

// The pictures live in the library; a static library's resources are registered by hand.
static void InitPrintResources() { Q_INIT_RESOURCE(admin); }

namespace zr::admin {

QFont CellHeightFont(double points, int dpiY, QPaintDevice* device) {
  QFont font(QString::fromUtf16(widgets::kSongTiFamily));
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(QFont::Normal);
  // Measure at a large size, then scale: the cell (ascent + descent) is what the size names.
  constexpr int kProbe = 1000;
  font.setPixelSize(kProbe);
  const QFontMetricsF metrics(font, device);
  const double cell = metrics.ascent() + metrics.descent();
  const double target = dpiY * points / 72.0;
  // The probe's cell height is scaled to the target. 12 pt at 600 dpi is 100 pixels, so with a
  // 1150-pixel probe cell the size becomes lround(100 × 1000 / 1150) = 87. The size is never below
  // 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(target * kProbe / cell))));
  return font;
}

QImage SongBookLogo() {
  // A function-local static, so the resources are registered once, on the first call.
  static const bool registered = (InitPrintResources(), true);
  (void)registered;
  return QImage(QStringLiteral(":/admin/print_logo.png"));
}

CSongBookPainter::CSongBookPainter(QPainter& painter, int dpiY)
    : painter_(painter),
      title_(CellHeightFont(kTitlePoints, dpiY, painter.device())),
      body_(CellHeightFont(kBodyPoints, dpiY, painter.device())),
      logo_(SongBookLogo()) {}

void CSongBookPainter::Draw(const std::vector<DrawOp>& ops) {
  painter_.setPen(QPen(Qt::black, 1));
  painter_.setBrush(Qt::NoBrush);
  const QFont* current = nullptr;
  for (const DrawOp& op : ops) {
    const QRect rect(op.rect.x, op.rect.y, op.rect.width, op.rect.height);
    switch (op.kind) {
      case DrawOp::kFrame:
        // The frame covers its box's pixels, right and bottom edge inside the box.
        painter_.drawRect(rect.adjusted(0, 0, -1, -1));
        break;
      case DrawOp::kLine:
        painter_.drawLine(op.rect.x, op.rect.y, op.rect.x + op.rect.width, op.rect.y + op.rect.height);
        break;
      case DrawOp::kLogo:
        // If the picture did not load, the logo op draws nothing.
        if (!logo_.isNull()) painter_.drawImage(rect, logo_);
        break;
      case DrawOp::kText: {
        // An empty text draws nothing and leaves the font unchanged.
        if (op.text.empty()) break;
        const QFont* font = op.font == DrawOp::kTitle ? &title_ : &body_;
        if (font != current) {
          painter_.setFont(*font);
          current = font;
        }
        const int horizontal = op.align == DrawOp::kLeft    ? Qt::AlignLeft
                               : op.align == DrawOp::kRight ? Qt::AlignRight
                                                            : Qt::AlignHCenter;
        painter_.drawText(rect, horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                          QString::fromUtf16(op.text.data(), static_cast<qsizetype>(op.text.size())));
        break;
      }
    }
  }
}

}  // namespace zr::admin
