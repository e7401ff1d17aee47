// Where the player's windows go on one or two monitors: a pure function of the settings, the
// monitors and the hardware-decoder flag, so that every layout can be checked without a display.
#pragma once

#include <vector>

#include "shared/records/settings_records.h"

/// A rectangle in screen coordinates, right and bottom exclusive.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

struct MonitorInfo {
  ScreenRect rect;
  bool primary = false;
};

struct PlacementInput {
  int forceSingleScreen = 0;
  int swapScreens = 0;
  int topMost = 0;
  bool hardwareDecoder = false;
  std::vector<MonitorInfo> monitors;
  /// What the main window covers when maximised (the primary monitor).
  ScreenRect maximised;
};

struct MonitorPlacement {
  bool bigMenu = false;
  ScreenRect selectMonitor;
  ScreenRect videoMonitor;
  ScreenRect mainWindow;  // where the main window is placed (0x0 in hardware-decoder mode)
  bool mainTopMost = false;
  bool hasVideoRect = false;
  ScreenRect videoRect;  // the engine's video rectangle, in the main window's client coordinates
};

/// Places the main window and the two monitor rectangles; sets the big-menu flag.
MonitorPlacement PlaceMonitors(const PlacementInput& input);

/// The selection screen's rectangle: the selection monitor in big-menu mode (`show` set), else
/// 520x390 or the stored size, docked at the main window's right edge or at the stored position.
ScreenRect PlaceSelectScreen(const MonitorPlacement& placement, const zr::records::MenuWindowSettings& window,
                             bool& show);
