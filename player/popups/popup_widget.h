// The window of a popup or the banner: a frameless tool window above the others that never takes
// the focus or shows a cursor, paints what its plain class drew and hands keys on.
#pragma once

#include <QWidget>

#include "player/popups/popup_window.h"

class CPopupWidget : public QWidget, public IPopupWindow {
 public:
  explicit CPopupWidget(IPopupContent& content);

  void Move(const ScreenRect& rect) override;
  void SetShown(bool shown) override;
  void Invalidate() override { update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  IPopupContent& content_;
};
