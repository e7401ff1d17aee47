// What the main window's plain class asks of the widget that shows it.
#pragma once

#include <string>
#include <vector>

#include "platform/media/owner_window.h"
#include "player/app/monitor_placement.h"

class IPlayerWindow {
 public:
  virtual ~IPlayerWindow() = default;
  /// The engine's owner: posted messages and the video's window.
  virtual media::IOwnerWindow* Owner() = 0;
  /// The monitors, primary marked, and the rectangle a maximised window covers.
  virtual std::vector<MonitorInfo> Monitors() const = 0;
  virtual ScreenRect Maximised() const = 0;
  /// Moves and sizes the window in screen coordinates and shows it (above others when `topMost`).
  virtual void Place(const ScreenRect& rect, bool topMost) = 0;
  /// Repaints the whole window.
  virtual void Invalidate() = 0;
  virtual void SetCaption(const std::u16string& caption) = 0;
  /// Raises and activates the window.
  virtual void BringToFront() = 0;
  /// Gives the window the keyboard focus.
  virtual void TakeFocus() = 0;
  /// Ends the window; the program ends with it.
  virtual void EndDialog() = 0;
};
