/*
 * Shows the selection dialog's canvas in a frameless top-level Qt window and passes input back to
 * CSongSelectDlg. Paint events copy or stretch the canvas to the window, then draw the highlight
 * and flash frames over it. Key, mouse, move and resize events are forwarded to the dialog, and
 * TellPlace keeps its window rectangle current for hit testing. Menu choices and posted messages
 * reach the dialog through queued calls, so they run after the current event has returned.
 */
#include "player/selection/select_screen_widget.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include "platform/widgets/color_ref.h"
#include "platform/widgets/virtual_keys.h"
#include "player/selection/song_select_dlg.h"

namespace zr::player {
namespace {

// A 3-D frame one pixel wide just inside `r`: top and left in one colour, bottom and right in
// the other, as the Windows frame drawing does.
void DrawFrame(QPainter& painter, const PageRect& r, const QColor& topLeft, const QColor& bottomRight) {
  // The top and left lines stop one pixel short, so the second colour owns the top-right and
  // bottom-left corners.
  const int right = r.Right - 1, bottom = r.Bottom - 1;
  painter.setPen(topLeft);
  painter.drawLine(r.Left, r.Top, right - 1, r.Top);
  painter.drawLine(r.Left, r.Top, r.Left, bottom - 1);
  painter.setPen(bottomRight);
  painter.drawLine(right, r.Top, right, bottom);
  painter.drawLine(r.Left, bottom, right, bottom);
}

}  // namespace

CSelectScreenWidget::CSelectScreenWidget(CSongSelectDlg& dialog, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), dialog_(dialog) {
  // paintEvent covers the whole window with the canvas, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Without tracking, moves with no button held would not reach OnMouseMove.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QStringLiteral("ZRPlayer"));
}

// The dialog maps canvas areas to the screen with this rectangle, so every move and resize reports
// it.
void CSelectScreenWidget::TellPlace() {
  const QRect g = geometry();
  dialog_.SetWindowRect(g.x(), g.y(), g.width(), g.height());
}

void CSelectScreenWidget::PlaceAt(const QRect& rect) {
  setGeometry(rect);
  TellPlace();
}

void CSelectScreenWidget::ShowScreen(bool show) {
  if (show) {
    this->show();
    raise();
  } else {
    hide();
  }
}

void CSelectScreenWidget::SetHighlight(const std::optional<PageRect>& frame) {
  highlight_ = frame;
  update();
}

void CSelectScreenWidget::FlashFrame(const PageRect& frame) {
  // Drawn on the window frame by frame; the UI thread waits, as the pick does.
  for (int i = 0; i < kFlashFrames; ++i) {
    flash_ = frame;
    flashFrame_ = i;
    // repaint() draws at once; update() would merge the frames into a single paint after the loop.
    repaint();
    QThread::msleep(kFlashFrameMs);
  }
  flash_.reset();
}

QPoint CSelectScreenWidget::CursorPos() const { return QCursor::pos(); }

void CSelectScreenWidget::SetCursorShape(CursorShape shape) {
  switch (shape) {
    case CursorShape::None: setCursor(Qt::BlankCursor); break;
    case CursorShape::Hand: setCursor(Qt::PointingHandCursor); break;
    case CursorShape::Default: setCursor(Qt::ArrowCursor); break;
  }
}

void CSelectScreenWidget::TrackPopupMenu(std::span<const PopupMenuEntry> entries, QPoint at) {
  QMenu menu(this);
  for (const PopupMenuEntry& entry : entries) {
    // An entry with id 0 becomes a separator.
    if (entry.id == 0) {
      menu.addSeparator();
    } else {
      menu.addAction(QString::fromStdU16String(std::u16string(entry.text)))->setData(entry.id);
    }
  }
  const QAction* chosen = menu.exec(at);
  // The choice arrives as a posted command, after the menu is gone and the screen redrawn.
  if (!chosen) return;
  const int id = chosen->data().toInt();
  QMetaObject::invokeMethod(this, [this, id] { dialog_.OnMenuCommand(id); }, Qt::QueuedConnection);
}

void CSelectScreenWidget::PostMessage(unsigned message) {
  QMetaObject::invokeMethod(this, [this, message] { dialog_.OnMessage(message); }, Qt::QueuedConnection);
}

QImage CSelectScreenWidget::Grab() { return grab().toImage(); }

void CSelectScreenWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage& canvas = dialog_.Canvas();
  // A canvas of the window's size is copied 1:1; any other size is stretched to fill the window.
  if (canvas.size() == size()) {
    painter.drawImage(0, 0, canvas);
  } else {
    painter.drawImage(rect(), canvas);
  }
  if (highlight_) DrawFrame(painter, *highlight_, QColor(128, 128, 128), QColor(192, 192, 192));
  if (flash_) {
    const auto [topLeft, bottomRight] = FlashColours(flashFrame_);
    DrawFrame(painter, *flash_, widgets::ToQColor(topLeft), widgets::ToQColor(bottomRight));
  }
}

void CSelectScreenWidget::moveEvent(QMoveEvent*) { TellPlace(); }

void CSelectScreenWidget::resizeEvent(QResizeEvent*) {
  TellPlace();
  update();
}

void CSelectScreenWidget::keyPressEvent(QKeyEvent* event) {
  const int key = widgets::VirtualKeyFromQt(event->key(), event->modifiers());
  // Keys with no virtual-key mapping (0) are dropped, yet still accepted so they go no further.
  if (key != 0) dialog_.OnKey(key);
  event->accept();
}

void CSelectScreenWidget::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void CSelectScreenWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  dialog_.OnMouseMove(global);
  // The cursor shape is set after the move is handled, so it reflects any mode change OnMouseMove
  // made.
  SetCursorShape(dialog_.OnSetCursor(global));
}

void CSelectScreenWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dialog_.OnLButtonUp();
  } else if (event->button() == Qt::RightButton) {
    dialog_.ShowPopupMenu();
  }
}

}  // namespace zr::player
