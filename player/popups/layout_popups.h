// Where the status popup and the recording popup sit, computed from the screen they cover.
#pragma once

#include "player/app/monitor_placement.h"

/// The bar and text rectangles of both popups, in screen coordinates.
struct PopupLayout {
  ScreenRect statusBar, statusText;
  ScreenRect recordingBar, recordingText;
};

/// The popups over `reference` (the selection screen in big-menu mode, else the main window): the
/// status popup low in the middle, the recording popup of the same sizes at the top left corner.
/// Both are placed from the reference rectangle's corner.
PopupLayout LayoutPopups(const ScreenRect& reference);
