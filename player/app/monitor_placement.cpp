/*
 * Computes the window layout from plain input in three stages. Two monitors set big-menu mode; the
 * hardware decoder forces big-menu with no main-window area; otherwise everything falls back to
 * the maximised rectangle. PlaceSelectScreen then reads the result.
 */
#include "player/app/monitor_placement.h"

namespace {

// Shifts to client coordinates: the window {1920,0,3840,1080} gives {0,0,1920,1080}.
ScreenRect ClientOf(const ScreenRect& window) { return {0, 0, window.Width(), window.Height()}; }

}  // namespace

MonitorPlacement PlaceMonitors(const PlacementInput& input) {
  MonitorPlacement out;
  const bool topMost = input.topMost != 0;
  // Two monitors: the primary takes the selection screen, another the video (or the reverse).
  if (input.forceSingleScreen == 0 && input.monitors.size() >= 2) {
    for (const MonitorInfo& monitor : input.monitors) {
      // The primary monitor takes the selection screen unless the screens are swapped; with three
      // or more monitors, the last one of each kind wins.
      const bool selection = monitor.primary != (input.swapScreens != 0);
      (selection ? out.selectMonitor : out.videoMonitor) = monitor.rect;
    }
    // A video monitor narrower than 640 leaves bigMenu false, so the single-screen stage below
    // overwrites this layout.
    if (out.videoMonitor.Width() >= 640) {
      out.mainWindow = out.videoMonitor;
      out.mainTopMost = topMost;
      out.hasVideoRect = true;
      out.videoRect = ClientOf(out.mainWindow);
      out.bigMenu = true;
    }
  }
  // The video goes to the decoder card's output: the main window keeps no area of its own.
  if (input.hardwareDecoder) {
    out.bigMenu = true;
    // With no selection monitor chosen above, the maximised rectangle serves, and the video
    // monitor copies it.
    if (out.selectMonitor.Width() < 1) out.selectMonitor = input.maximised;
    out.mainWindow = {0, 0, 0, 0};
    out.mainTopMost = topMost;
    out.videoMonitor = out.selectMonitor;
  }
  if (!out.bigMenu) {
    out.selectMonitor = input.maximised;
    out.videoMonitor = input.maximised;
    out.mainWindow = input.maximised;
    out.mainTopMost = topMost;
    out.hasVideoRect = true;
    out.videoRect = ClientOf(out.mainWindow);
  }
  return out;
}

ScreenRect PlaceSelectScreen(const MonitorPlacement& placement, const zr::records::MenuWindowSettings& window,
                             bool& show) {
  show = placement.bigMenu;
  if (placement.bigMenu) return placement.selectMonitor;
  const int width = window.SizeAuto ? 520 : window.Width;
  const int height = window.SizeAuto ? 390 : window.Height;
  // Auto position docks at the right edge measured from Width(), not from left: a 1920-wide main
  // window gives {1400,0,1920,390}.
  const int x = window.PositionAuto ? placement.mainWindow.Width() - width : window.X;
  const int y = window.PositionAuto ? 0 : window.Y;
  return {x, y, x + width, y + height};
}
