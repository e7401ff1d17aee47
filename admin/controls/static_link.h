// A static text that behaves as a hyperlink, and the picture control built on it.
#pragma once

#include <QImage>
#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <span>
#include <cstdint>

namespace zr::admin {

class CStaticLink : public QLabel {
  Q_OBJECT
 public:
  static constexpr QRgb kNormalColor = 0xFF0000FF;   // RGB(0,0,255)
  static constexpr QRgb kHoverColor = 0xFFFF0000;    // RGB(255,0,0)
  static constexpr QRgb kVisitedColor = 0xFF800080;  // RGB(128,0,128)
  static constexpr int kHoverTimerMs = 100;

  explicit CStaticLink(const QString& link = {}, QWidget* parent = nullptr);

  void SetLink(const QString& link) { link_ = link; }
  QColor CurrentColor() const { return color_; }
  bool Hovering() const { return hovering_; }
  bool Visited() const { return visited_; }

 protected:
  /// Opens the link in the desktop's browser; false when it cannot.
  virtual bool OpenUrl(const QString& url);
  /// Where the cursor is now, in the control's coordinates (tests move it).
  virtual QPoint CursorPosition() const;

  void enterEvent(QEnterEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void HoverTick();
  void SetColor(QColor color);

  QString link_;
  QColor color_{QColor::fromRgb(kNormalColor)};
  bool hovering_ = false;
  bool visited_ = false;
  QTimer hover_timer_;
};

/// Shows one picture at its pixel size at the top left; a larger one is shrunk to the control,
/// each dimension on its own.
class CPictureCtrl : public CStaticLink {
  Q_OBJECT
 public:
  explicit CPictureCtrl(QWidget* parent = nullptr);

  /// Releases the current picture, then loads `path`; false (and no picture) when it cannot.
  bool LoadFromFile(const std::filesystem::path& path);
  bool LoadFromMemory(std::span<const std::uint8_t> bytes);
  void Release();
  bool HasPicture() const { return !picture_.isNull(); }
  /// The loaded picture's size in pixels; empty without a picture.
  QSize PictureSize() const { return picture_.size(); }
  /// Where the picture is drawn: the client rectangle cut to the picture's pixel size.
  QRect PictureRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace zr::admin
