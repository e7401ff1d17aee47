// A flat push button with per-state colours, a picture left of its text, hover highlighting, a
// tooltip and a link that a click opens. Colours are COLORREF values (0x00BBGGRR).
#pragma once

#include <QImage>
#include <QPushButton>

#include <array>
#include <cstdint>

#include "platform/widgets/color_ref.h"

namespace zr::admin {

using widgets::ColorRef;
using widgets::Rgb;
using widgets::ToQColor;

/// The colour with `shade` added to each of red, green and blue, the amount first reduced so
/// that no part leaves 0..255.
ColorRef ShadeColor(ColorRef color, int shade);

class CImageButton : public QPushButton {
  Q_OBJECT
 public:
  // Colour indices.
  enum StateColor : int {
    kHoverBackground = 0, kHoverText = 1, kNormalBackground = 2, kNormalText = 3,
    kFocusBackground = 4, kFocusText = 5, kColorCount = 6
  };
  static constexpr int kMargin = 3;
  static constexpr int kMaxLinkTarget = 260;

  explicit CImageButton(QWidget* parent = nullptr);

  /// 0, or 3 for an index above 5.
  int SetStateColor(int index, ColorRef color, bool repaint = true);
  /// 0; 3 for a bad index; 5 for a shade outside -255..255.
  int ShadeStateColor(int index, int shade, bool repaint = true);
  void ResetStateColors(bool repaint = true);
  ColorRef StateColorAt(int index) const { return colors_.at(static_cast<std::size_t>(index)); }

  /// Loads the pictures (the second may be empty) with their transparent colours: 0; 1 when a
  /// picture cannot be read; 2 when its mask cannot be made.
  int LoadStateBitmaps(const QString& first, ColorRef first_transparent, const QString& second = {},
                       ColorRef second_transparent = 0);
  /// The button's own cursor (a shape; Qt::ArrowCursor for none): 0.
  int SetHandCursor(Qt::CursorShape shape, bool repaint = true);
  void SetTipText(const QString& text, bool activate = true);
  /// Copies at most 260 characters.
  void SetLinkTarget(const QString& target);
  const QString& LinkTarget() const { return link_target_; }

  /// Where the text is drawn (right of the picture) while the button is not pressed.
  QRect TextArea() const;
  bool Hovering() const { return hovering_; }
  /// The background and text colours the next paint uses.
  std::pair<ColorRef, ColorRef> PaintColors() const;

 protected:
  /// Opens the link target; tests replace it.
  virtual bool OpenLink(const QString& target);

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Picture {
    QImage image;
    QImage mask;
  };
  void EndHover();
  void Clicked();
  void DrawBackground(QPainter& painter, const QRect& area) const;
  void DrawBorder(QPainter& painter, const QRect& area) const;
  /// The picture drawn now and where it goes in `area`; null without a picture.
  std::pair<const Picture*, QRect> PicturePlace(const QRect& area) const;
  QRect DrawBitmap(QPainter& painter, const QRect& area) const;
  void DrawButtonText(QPainter& painter, const QRect& area) const;

  std::array<ColorRef, kColorCount> colors_{};
  std::array<Picture, 2> pictures_;
  int picture_count_ = 0;
  QString link_target_;
  bool hovering_ = false;
};

}  // namespace zr::admin
