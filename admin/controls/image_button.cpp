/*
 * Draws a flat push button itself: each paint fills the background, adds a raised or sunken
 * border, then draws one of up to two loaded pictures and the text to its right. The hovering_
 * flag, kept by the enter, move, leave, focus and activation events, joins the pressed and focus
 * states to pick the colour pair from the six-entry table and the picture shown. A click takes the
 * focus and opens the link target when one is set.
 */
#include "admin/controls/image_button.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QUrl>

#include <algorithm>

namespace zr::admin {
namespace {

ColorRef FromQColor(const QColor& color) { return Rgb(color.red(), color.green(), color.blue()); }

// COLORREF keeps red in the low byte, green in the next and blue in the third, so each part is a
// shift and a mask.
int Red(ColorRef c) { return static_cast<int>(c & 0xFF); }
int Green(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

}  // namespace

// The amount is clamped so the brightest part reaches at most 255 and the darkest at least 0,
// which keeps the hue: red 200, green 100, blue 50 with shade 80 adds only 55, giving 255, 155,
// 105; shade -80 subtracts only 50, giving 150, 50, 0.
ColorRef ShadeColor(ColorRef color, int shade) {
  const int r = Red(color), g = Green(color), b = Blue(color);
  int amount = shade;
  if (amount > 0) amount = std::min(amount, 255 - std::max({r, g, b}));
  if (amount < 0) amount = std::max(amount, -std::min({r, g, b}));
  return Rgb(r + amount, g + amount, b + amount);
}

CImageButton::CImageButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  setFlat(true);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  ResetStateColors(false);
  connect(this, &QPushButton::clicked, this, &CImageButton::Clicked);
}

int CImageButton::SetStateColor(int index, ColorRef color, bool repaint) {
  // Any index outside 0..5, negative ones too, returns 3 and changes nothing.
  if (index < 0 || index >= kColorCount) return 3;
  colors_[static_cast<std::size_t>(index)] = color;
  if (repaint) update();
  return 0;
}

int CImageButton::ShadeStateColor(int index, int shade, bool repaint) {
  if (index < 0 || index >= kColorCount) return 3;
  if (shade < -255 || shade > 255) return 5;
  return SetStateColor(index, ShadeColor(colors_[static_cast<std::size_t>(index)], shade), repaint);
}

void CImageButton::ResetStateColors(bool repaint) {
  const ColorRef face = FromQColor(palette().color(QPalette::Button));
  const ColorRef text = FromQColor(palette().color(QPalette::ButtonText));
  // Even indices are backgrounds and odd ones texts, so each of the three states gets the
  // palette's button face and button text, and any custom colours are overwritten.
  for (int i = 0; i < kColorCount; i += 2) {
    colors_[static_cast<std::size_t>(i)] = face;
    colors_[static_cast<std::size_t>(i + 1)] = text;
  }
  if (repaint) update();
}

int CImageButton::LoadStateBitmaps(const QString& first, ColorRef first_transparent, const QString& second,
                                   ColorRef second_transparent) {
  std::array<Picture, 2> loaded;
  int count = 0;
  for (const auto& [path, transparent] : {std::pair{first, first_transparent}, std::pair{second, second_transparent}}) {
    // An empty first path ends the loop at once and leaves no pictures; an empty second path keeps
    // only the first picture.
    if (path.isEmpty()) break;
    QImage image(path);
    // Every failure returns before pictures_ is assigned, so the pictures already shown stay.
    if (image.isNull()) return 1;
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QColor key = ToQColor(transparent);
    QImage mask = image.createMaskFromColor(key.rgb(), Qt::MaskOutColor);
    if (mask.isNull()) return 2;
    // The transparent pixels themselves become clear, so the background shows through.
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        // Alpha is masked off on both sides, so a pixel matches the transparent colour by red,
        // green and blue alone.
        if ((line[x] & 0x00FFFFFF) == (key.rgb() & 0x00FFFFFF)) line[x] = 0;
      }
    }
    loaded[static_cast<std::size_t>(count++)] = {std::move(image), std::move(mask)};
  }
  pictures_ = std::move(loaded);
  picture_count_ = count;
  update();
  return 0;
}

int CImageButton::SetHandCursor(Qt::CursorShape shape, bool repaint) {
  setCursor(shape);
  if (repaint) update();
  return 0;
}

void CImageButton::SetTipText(const QString& text, bool activate) { setToolTip(activate ? text : QString()); }

void CImageButton::SetLinkTarget(const QString& target) { link_target_ = target.left(kMaxLinkTarget); }

bool CImageButton::OpenLink(const QString& target) {
  return QDesktopServices::openUrl(QUrl::fromUserInput(target));
}

void CImageButton::Clicked() {
  setFocus(Qt::MouseFocusReason);
  if (!link_target_.isEmpty()) OpenLink(link_target_);
}

std::pair<ColorRef, ColorRef> CImageButton::PaintColors() const {
  // Hover or press wins over focus, so a focused button under the cursor shows the hover colours.
  if (hovering_ || isDown()) return {colors_[kHoverBackground], colors_[kHoverText]};
  // The focused state draws its background with the normal text colour.
  if (hasFocus()) return {colors_[kFocusBackground], colors_[kNormalText]};
  return {colors_[kNormalBackground], colors_[kNormalText]};
}

void CImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect();
  DrawBackground(painter, area);
  DrawBorder(painter, area);
  const QRect picture = DrawBitmap(painter, area);
  QRect text_area = area;
  if (!picture.isNull()) text_area.setLeft(picture.right() + 1);
  DrawButtonText(painter, text_area);
}

void CImageButton::DrawBackground(QPainter& painter, const QRect& area) const {
  painter.fillRect(area, ToQColor(PaintColors().first));
}

void CImageButton::DrawBorder(QPainter& painter, const QRect& area) const {
  const QColor light = palette().color(QPalette::Light);
  const QColor shadow = palette().color(QPalette::Dark);
  QColor top_left;
  QColor bottom_right;
  // A pressed button gets a sunken border, a hovered one a raised border, and a button in neither
  // state gets none.
  if (isDown()) {
    top_left = shadow;
    bottom_right = light;
  } else if (hovering_) {
    top_left = light;
    bottom_right = shadow;
  } else {
    return;
  }
  const QRect r = area.adjusted(0, 0, -1, -1);
  painter.setPen(top_left);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(bottom_right);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

std::pair<const CImageButton::Picture*, QRect> CImageButton::PicturePlace(const QRect& area) const {
  if (picture_count_ == 0) return {nullptr, {}};
  // The first picture shows while hovered or pressed, or when it is the only one; the second shows
  // otherwise.
  const Picture& picture = (hovering_ || isDown() || picture_count_ == 1) ? pictures_[0] : pictures_[1];
  const QSize size = picture.image.size();
  int x = area.left() + kMargin;
  // Without text the picture is centred horizontally; with text it sits kMargin pixels from the
  // left edge. It is centred vertically in both cases.
  if (text().isEmpty()) x = area.left() + (area.width() - size.width()) / 2;
  const int y = area.top() + (area.height() - size.height()) / 2;
  return {&picture, QRect(QPoint(x, y), size)};
}

QRect CImageButton::TextArea() const {
  QRect area = rect();
  // This uses the unpressed place, so it can be one pixel left of the text area that a pressed
  // paint uses.
  if (const QRect picture = PicturePlace(area).second; !picture.isNull()) area.setLeft(picture.right() + 1);
  return area;
}

QRect CImageButton::DrawBitmap(QPainter& painter, const QRect& area) const {
  const auto [placed, place] = PicturePlace(area);
  if (!placed) return {};
  const Picture& picture = *placed;
  const QRect target = isDown() ? place.translated(1, 1) : place;
  if (isEnabled()) {
    painter.drawImage(target, picture.image);
  } else {
    // A disabled button shows a grey copy whose alpha is taken back from the original, so
    // transparent pixels stay clear.
    QImage grey = picture.image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
    grey.setAlphaChannel(picture.image.convertToFormat(QImage::Format_Alpha8));
    painter.drawImage(target, grey);
  }
  return target;
}

void CImageButton::DrawButtonText(QPainter& painter, const QRect& area) const {
  if (text().isEmpty()) return;
  QRect r = area;
  if (isDown()) r.translate(1, 1);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  // Disabled text is drawn twice, a light copy one pixel down and right and the dark text over it,
  // for an etched look.
  if (!isEnabled()) {
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(r.translated(1, 1), flags, text());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(r, flags, text());
    return;
  }
  painter.setPen(ToQColor(PaintColors().second));
  painter.drawText(r, flags, text());
}

void CImageButton::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  // While the left button is held, the hover flag can only switch off, so a press that began
  // outside does not light up on entering.
  if ((event->buttons() & Qt::LeftButton) && !hovering_) return;
  if (rect().contains(event->position().toPoint())) {
    if (!hovering_) {
      hovering_ = true;
      update();
    }
  } else {
    EndHover();
  }
}

void CImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is one more press, as a single click.
  mousePressEvent(event);
}

void CImageButton::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  if (!hovering_ && !(QApplication::mouseButtons() & Qt::LeftButton)) {
    hovering_ = true;
    update();
  }
}

void CImageButton::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  EndHover();
}

void CImageButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  EndHover();
}

void CImageButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    // A button disabled while focused passes the focus on to the next child.
    if (hasFocus()) focusNextPrevChild(true);
    EndHover();
  } else if (event->type() == QEvent::PaletteChange) {
    // A palette change rebuilds all six colours from the new palette.
    ResetStateColors();
  } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    EndHover();
  }
}

void CImageButton::EndHover() {
  if (!hovering_) return;
  hovering_ = false;
  update();
}

}  // namespace zr::admin
