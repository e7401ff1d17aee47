// The widget a graph plays video into. With a native (X11) window the video sink draws into it
// directly; without one (offscreen) the graph hands over decoded pictures, which it paints.
// Messages the graph posts from its streaming threads reach the handler on the UI thread, in
// the order they were posted. Release the graph before the widget goes.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/media/owner_window.h"

namespace zr::widgets {

class CVideoWidget : public QWidget, public media::IOwnerWindow {
  Q_OBJECT

 public:
  /// Receives a posted message on the UI thread.
  using MessageHandler = std::function<void(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)>;

  explicit CVideoWidget(QWidget* parent = nullptr);
  ~CVideoWidget() override;

  /// Sets who receives the graph's posted messages (UI thread).
  void SetMessageHandler(MessageHandler handler);

  /// The last picture handed over or kept (a copy); null before the first.
  QImage LastFrame() const;
  /// How many pictures were handed over or kept.
  int FramesShown() const { return framesShown_.load(); }
  /// The video window's state as the graph last set it.
  media::VideoWindowState WindowState() const;

  void PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
  std::uintptr_t NativeWindow() const override { return nativeWindow_.load(); }
  void ShowFrame(const media::VideoFrame& frame) override;
  void KeepFrame(const media::VideoFrame& frame) override;
  void VideoWindowChanged(const media::VideoWindowState& state) override;
  void TakeForeground() override;

 signals:
  /// The graph changed the video window (placement, visibility, cursor, full screen).
  void videoWindowChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyWindowState(const media::VideoWindowState& state);
  /// Copies `frame` as the last picture; false when its size does not match its pixels.
  bool StoreFrame(const media::VideoFrame& frame);

  MessageHandler handler_;
  std::atomic<std::uintptr_t> nativeWindow_{0};
  std::atomic<int> framesShown_{0};
  std::atomic<bool> repaintQueued_{false};
  mutable std::mutex frameMutex_;  // guards frame_, written by streaming threads
  QImage frame_;
  media::VideoWindowState state_;
  bool videoShown_ = true;  // until the graph hides its window, pictures it hands over are shown
};

}  // namespace zr::widgets
