// The selection screen on screen: a frameless top-level window owned by the main window that
// shows CSongSelectDlg's canvas stretched, hands it keys and the mouse, and draws the highlight
// frame and the pick flash over the canvas without redrawing it.
#pragma once

#include <QWidget>
#include <optional>

#include "player/selection/select_screen_window.h"

namespace zr::player {

class CSongSelectDlg;

class CSelectScreenWidget : public QWidget, public ISelectScreenWindow {
  Q_OBJECT

 public:
  /// A window over `owner` (the main window; may be null) showing `dialog`.
  CSelectScreenWidget(CSongSelectDlg& dialog, QWidget* owner);

  // ISelectScreenWindow
  void ShowScreen(bool show) override;
  void InvalidateCanvas() override { update(); }
  void PresentCanvas() override { repaint(); }
  void SetHighlight(const std::optional<PageRect>& frame) override;
  void FlashFrame(const PageRect& frame) override;
  QPoint CursorPos() const override;
  void SetCursorShape(CursorShape shape) override;
  void TrackPopupMenu(std::span<const PopupMenuEntry> entries, QPoint at) override;

  /// Queues `message` for the screen (WM_USER+250 redraws it); returns at once.
  void PostMessage(unsigned message);

  /// Moves the window and tells the screen its new place.
  void PlaceAt(const QRect& rect);
  /// The window as painted now (canvas and overlay), at its own size.
  QImage Grab();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void TellPlace();

  CSongSelectDlg& dialog_;
  std::optional<PageRect> highlight_;
  std::optional<PageRect> flash_;
  int flashFrame_ = 0;
};

}  // namespace zr::player
