// What the popups' plain classes ask of the windows that show them and of the main window that
// owns them. The widgets implement the window side; tests record it.
#pragma once

#include "player/app/monitor_placement.h"

class QPainter;
class QRect;

/// A popup's window on screen.
class IPopupWindow {
 public:
  virtual ~IPopupWindow() = default;
  /// Moves and sizes the window (screen coordinates).
  virtual void Move(const ScreenRect& rect) = 0;
  /// Shows (without activating) or hides the window.
  virtual void SetShown(bool shown) = 0;
  /// Repaints the whole window.
  virtual void Invalidate() = 0;
};

/// What a popup's window paints and where its keys go.
class IPopupContent {
 public:
  virtual ~IPopupContent() = default;
  /// Paints the window's area `update` of a window of `width` x `height`.
  virtual void PaintWindow(QPainter& painter, const QRect& update, int width, int height) const = 0;
  /// A key pressed while the popup has the focus (virtual-key code).
  virtual void OnKey(int virtualKey) = 0;
};

/// The main window as the popups and the banner see it.
class IPopupOwner {
 public:
  virtual ~IPopupOwner() = default;
  /// A key pressed on a popup: it belongs to the selection screen.
  virtual void OnPopupKey(int virtualKey) = 0;
  /// The status popup hid after its time: the focus and the video go back to the main window.
  virtual void OnPopupHidden() = 0;
};
