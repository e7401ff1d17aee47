/*
 * Adapts a popup's content object to a Qt window: the widget moves, shows and repaints on request,
 * and forwards painting and key presses to its content.
 */
#include "player/popups/popup_widget.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/widgets/virtual_keys.h"

CPopupWidget::CPopupWidget(IPopupContent& content) : content_(content) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The canvas covers the whole window: nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::BlankCursor);
}

void CPopupWidget::Move(const ScreenRect& rect) {
  // Each side is kept at least 1 pixel, so an empty rectangle still gives a valid geometry.
  setGeometry(rect.left, rect.top, std::max(1, rect.Width()), std::max(1, rect.Height()));
}

void CPopupWidget::SetShown(bool shown) { setVisible(shown); }

void CPopupWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  content_.PaintWindow(painter, event->rect(), width(), height());
}

void CPopupWidget::keyPressEvent(QKeyEvent* event) {
  const int key = zr::widgets::VirtualKeyFromQt(event->key(), event->modifiers());
  // Keys with no virtual-key code (0) are dropped, and every key is accepted so it goes no
  // further.
  if (key != 0) content_.OnKey(key);
  event->accept();
}
