/*
 * Frameless top-level window, built on CVideoWidget, that passes Qt events to the CZRPlayerDlg set
 * through SetDialog. It also answers the dialog's window requests (placement, caption, focus,
 * ending). While no dialog is set, events are dropped and the video widget paints. closeEvent runs
 * the dialog's OnDestroy and the ended callback once, which is how RunPlayer learns to quit.
 */
#include "player/app/player_window_widget.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/widgets/virtual_keys.h"
#include "player/app/zr_player_dlg.h"
#include "player/popups/player_about_dlg.h"

namespace {

// QRect::right() is inclusive, so left + width gives the exclusive right edge ScreenRect uses.
ScreenRect FromQt(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

CPlayerWindowWidget::CPlayerWindowWidget() {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Tracking delivers moves with no button held, which drives the cursor's visibility.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

CPlayerWindowWidget::~CPlayerWindowWidget() = default;

void CPlayerWindowWidget::SetDialog(CZRPlayerDlg* dialog) {
  dialog_ = dialog;
  // The handler reads dialog_ when each queued message arrives, so messages delivered after
  // SetDialog(nullptr) are dropped.
  SetMessageHandler([this](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (dialog_) dialog_->OnMessage(message, wParam, lParam);
  });
  UpdateCursor();
}

std::vector<MonitorInfo> CPlayerWindowWidget::Monitors() const {
  std::vector<MonitorInfo> monitors;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    monitors.push_back({FromQt(screen->geometry()), screen == primary});
  }
  return monitors;
}

ScreenRect CPlayerWindowWidget::Maximised() const {
  const QScreen* primary = QGuiApplication::primaryScreen();
  // With no primary screen, an 800x600 rectangle at the origin stands in.
  return primary ? FromQt(primary->geometry()) : ScreenRect{0, 0, 800, 600};
}

void CPlayerWindowWidget::Place(const ScreenRect& rect, bool topMost) {
  // Changing window flags hides a shown widget in Qt, hence the show() below.
  setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
  // A window of no size (the video goes to the decoder card) is kept one pixel large.
  setGeometry(rect.left, rect.top, std::max(1, rect.Width()), std::max(1, rect.Height()));
  show();
}

void CPlayerWindowWidget::Invalidate() { update(); }

void CPlayerWindowWidget::SetCaption(const std::u16string& caption) {
  setWindowTitle(QString::fromStdU16String(caption));
}

void CPlayerWindowWidget::BringToFront() {
  show();
  raise();
  activateWindow();
}

void CPlayerWindowWidget::TakeFocus() { setFocus(Qt::OtherFocusReason); }

void CPlayerWindowWidget::EndDialog() { close(); }

void CPlayerWindowWidget::paintEvent(QPaintEvent* event) {
  // With no dialog, or with default painting requested, the video widget's own black area or last
  // frame is drawn.
  if (!dialog_ || dialog_->PaintKind(isMinimized()) == CBackdrop::Paint::Default) {
    CVideoWidget::paintEvent(event);
    return;
  }
  QPainter painter(this);
  dialog_->Paint(painter, width(), height(), isMinimized());
}

void CPlayerWindowWidget::resizeEvent(QResizeEvent* event) {
  // The base class runs first; the dialog then lays out for the new size.
  CVideoWidget::resizeEvent(event);
  if (dialog_) dialog_->OnSize(width(), height());
}

void CPlayerWindowWidget::keyPressEvent(QKeyEvent* event) {
  // Alt+Space opens the window menu, which a frameless window does not have of its own.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier) {
    ShowWindowMenu();
    event->accept();
    return;
  }
  // Every other key belongs to the selection screen; Enter and Esc never close this window.
  const int key = zr::widgets::VirtualKeyFromQt(event->key(), event->modifiers());
  // Keys mapped to 0 are dropped, but the event is still accepted.
  if (dialog_ && key != 0) dialog_->OnKeyDown(key);
  event->accept();
}

// Releases are swallowed; the dialog only sees key presses.
void CPlayerWindowWidget::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void CPlayerWindowWidget::mouseMoveEvent(QMouseEvent* event) {
  if (dialog_) dialog_->OnMouseMove();
  // Refreshed on each move, since OnMouseMove may change what CursorVisible reports.
  UpdateCursor();
  event->accept();
}

void CPlayerWindowWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (dialog_ && event->button() == Qt::RightButton) dialog_->OnRightButtonUp();
  event->accept();
}

void CPlayerWindowWidget::ShowWindowMenu() {
  QMenu menu(this);
  QAction* about = menu.addAction(QStringLiteral("关于 ZRPlayer(&A)..."));
  // Both the menu and the about box run nested loops, which CloseModalWindows ends when the
  // program is stopped.
  if (menu.exec(mapToGlobal(QPoint(0, 0))) == about) CPlayerAboutDlg(this).exec();
}

void CPlayerWindowWidget::UpdateCursor() {
  setCursor(dialog_ && dialog_->CursorVisible() ? Qt::ArrowCursor : Qt::BlankCursor);
}

void CPlayerWindowWidget::closeEvent(QCloseEvent* event) {
  // ended_ makes OnDestroy and the ended callback run once, even if close is requested again; the
  // event is always accepted.
  if (!ended_) {
    ended_ = true;
    if (dialog_) dialog_->OnDestroy();
    if (onEnded_) onEnded_();
  }
  event->accept();
}
