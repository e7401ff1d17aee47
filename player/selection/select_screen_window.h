// The window that shows the selection screen's canvas, as the screen's plain class drives it:
// showing, repainting, the highlight frame and the pick flash drawn over the canvas, the cursor.
#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "player/selection/command_keys.h"
#include "player/selection/menu_page.h"

namespace zr::player {

enum class CursorShape { None, Hand, Default };

class ISelectScreenWindow {
 public:
  virtual ~ISelectScreenWindow() = default;
  /// Shows (without taking the focus from the video) or hides the window.
  virtual void ShowScreen(bool show) = 0;
  /// Repaints the window from the canvas.
  virtual void InvalidateCanvas() = 0;
  /// Shows the canvas at once, before returning (the screen then holds the thread a while).
  virtual void PresentCanvas() { InvalidateCanvas(); }
  /// The grey highlight frame around `frame` (window client coordinates), or none.
  virtual void SetHighlight(const std::optional<PageRect>& frame) = 0;
  /// The pick flash around `frame` (client coordinates): 20 frames, 8 ms apart; returns after.
  virtual void FlashFrame(const PageRect& frame) = 0;
  /// The mouse pointer in screen coordinates.
  virtual QPoint CursorPos() const = 0;
  /// The pointer's shape over the window.
  virtual void SetCursorShape(CursorShape shape) = 0;
  /// Shows `entries` as a popup menu at `at` (screen coordinates) and returns once it closed; the
  /// chosen entry's id is posted to the screen (CSongSelectDlg::OnMenuCommand).
  virtual void TrackPopupMenu(std::span<const PopupMenuEntry> entries, QPoint at) {}
};

}  // namespace zr::player

namespace zr::player {

/// The colours (top-left, bottom-right) of frame `frame` of the pick flash.
constexpr std::pair<std::uint32_t, std::uint32_t> FlashColours(int frame) {
  // yellow/red, blue/yellow, magenta/blue, green/cyan, as COLORREF values
  constexpr std::pair<std::uint32_t, std::uint32_t> kPairs[4] = {
      {0x00FFFF, 0x0000FF}, {0xFF0000, 0x00FFFF}, {0xFF00FF, 0xFF0000}, {0x00FF00, 0xFFFF00}};
  return kPairs[frame % 4];
}
inline constexpr int kFlashFrames = 20;
inline constexpr int kFlashFrameMs = 8;

}  // namespace zr::player
