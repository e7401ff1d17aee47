#include "platform/widgets/video_widget.h"

#include <QGuiApplication>
#include <QPainter>

namespace zr::widgets {

CVideoWidget::CVideoWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Its own window must not make its parents native windows too, and with them every sibling
  // of theirs: the rest of a page then stays plain widgets that Qt repaints.
  setAttribute(Qt::WA_DontCreateNativeAncestors);
  // Only X11 gives the sink a window to draw into; elsewhere (offscreen) pictures come to us.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_NoSystemBackground);
    nativeWindow_ = static_cast<std::uintptr_t>(winId());
  }
}

CVideoWidget::~CVideoWidget() = default;

void CVideoWidget::SetMessageHandler(MessageHandler handler) { handler_ = std::move(handler); }

QImage CVideoWidget::LastFrame() const {
  std::lock_guard lock(frameMutex_);
  return frame_;
}

media::VideoWindowState CVideoWidget::WindowState() const { return state_; }

void CVideoWidget::PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  // Queued to the UI thread; Qt drops the call if the widget is gone by then.
  QMetaObject::invokeMethod(
      this, [this, message, wParam, lParam] {
        if (handler_) handler_(message, wParam, lParam);
      },
      Qt::QueuedConnection);
}

bool CVideoWidget::StoreFrame(const media::VideoFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.stride) * (frame.height - 1) + frame.width * 4)
    return false;
  // BGRx in memory is QImage's RGB32 on a little-endian machine; copy, the buffer is the sink's.
  QImage picture(frame.pixels.data(), frame.width, frame.height, frame.stride, QImage::Format_RGB32);
  {
    std::lock_guard lock(frameMutex_);
    frame_ = picture.copy();
  }
  ++framesShown_;
  return true;
}

void CVideoWidget::KeepFrame(const media::VideoFrame& frame) {
  // The sink draws this picture itself; a repaint now would only cover it with the same one.
  StoreFrame(frame);
}

void CVideoWidget::ShowFrame(const media::VideoFrame& frame) {
  if (!StoreFrame(frame)) return;
  if (!repaintQueued_.exchange(true)) {
    QMetaObject::invokeMethod(
        this, [this] {
          repaintQueued_ = false;
          update();
        },
        Qt::QueuedConnection);
  }
}

void CVideoWidget::VideoWindowChanged(const media::VideoWindowState& state) {
  QMetaObject::invokeMethod(this, [this, state] { ApplyWindowState(state); }, Qt::QueuedConnection);
}

void CVideoWidget::ApplyWindowState(const media::VideoWindowState& state) {
  state_ = state;
  videoShown_ = state.visible;
  if (state.cursorHidden)
    setCursor(Qt::BlankCursor);
  else
    unsetCursor();
  update();
  emit videoWindowChanged();
}

void CVideoWidget::TakeForeground() {
  QMetaObject::invokeMethod(
      this, [this] {
        QWidget* top = window();
        top->raise();
        top->activateWindow();
      },
      Qt::QueuedConnection);
}

void CVideoWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage picture = LastFrame();
  // Before the first picture, a sink drawing into the native window paints the area itself.
  // Afterwards the last picture is drawn here: handed over (no window sink could start), or kept
  // from the sink for an expose or a grab, which never sees what the sink drew.
  if (picture.isNull()) {
    if (NativeWindow() == 0 || !videoShown_) painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.fillRect(rect(), Qt::black);
  if (!videoShown_) return;
  QRect target = rect();
  if (state_.width > 0 && state_.height > 0)
    target = QRect(static_cast<int>(state_.left), static_cast<int>(state_.top), static_cast<int>(state_.width),
                   static_cast<int>(state_.height));
  painter.drawImage(target, picture);
}

}  // namespace zr::widgets
