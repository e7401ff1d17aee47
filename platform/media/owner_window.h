// The window a graph plays into, seen by the engine as an interface so that it needs no widgets.
#pragma once

#include <cstdint>
#include <span>

namespace media {

/// One decoded picture handed to an owner without a native window (packed BGRx, top row first).
struct VideoFrame {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::span<const std::uint8_t> pixels;
};

/// How the video window should look; the owner applies it to the area it plays video in.
struct VideoWindowState {
  long left = 0, top = 0, width = 0, height = 0;
  bool visible = false;
  bool cursorHidden = false;
  bool fullScreen = false;
};

/// The owner of a graph: receives posted messages and offers the window the video is drawn in.
/// PostMessage and ShowFrame are called from streaming threads and must only queue work.
class IOwnerWindow {
 public:
  virtual ~IOwnerWindow() = default;
  /// Queues a message for the owner's thread; returns at once.
  virtual void PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  /// The native (X11) window to draw video into, 0 when the owner has none.
  virtual std::uintptr_t NativeWindow() const = 0;
  /// A picture to draw, for owners without a native window.
  virtual void ShowFrame(const VideoFrame& frame) {}
  /// A copy of the picture a sink is drawing into the native window, for an owner that must draw
  /// it itself when asked (an expose, a grab of the window); nothing to repaint now.
  virtual void KeepFrame(const VideoFrame& frame) {}
  /// The video window's placement, visibility, cursor or full-screen mode changed.
  virtual void VideoWindowChanged(const VideoWindowState& state) {}
  /// The owner should come to the foreground and take the focus.
  virtual void TakeForeground() {}
};

}  // namespace media
