/*
 * Tests how PlaceMonitors picks the selection and video monitors, the main window, the video
 * rectangle and the big-menu flag from the monitor list and the force-single, swap, top-most and
 * hardware-decoder settings. It also tests how PlaceSelectScreen sizes the selection screen from a
 * placement and the menu window settings. The Input helper builds each PlacementInput over the
 * shared rectangles, always with kPrimary as the maximised area.
 */
#include "player/app/monitor_placement.h"

#include <gtest/gtest.h>

namespace {

const ScreenRect kPrimary{0, 0, 1024, 768};
// Rectangles are left, top, right, bottom, so this second monitor is 1280 wide and sits to the
// right of the 1024-wide primary.
const ScreenRect kSecond{1024, 0, 1024 + 1280, 720};
// At 600 wide, this monitor is below the 640 width the cases expect for a video monitor, so a
// layout with it falls back to one screen.
const ScreenRect kNarrow{1024, 0, 1024 + 600, 480};

// Unset arguments mean no forced single screen, no swap and software decoding.
PlacementInput Input(std::vector<MonitorInfo> monitors, int force = 0, int swap = 0, bool hardware = false) {
  PlacementInput input;
  input.forceSingleScreen = force;
  input.swapScreens = swap;
  input.hardwareDecoder = hardware;
  input.monitors = std::move(monitors);
  input.maximised = kPrimary;
  return input;
}

}  // namespace

TEST(MonitorPlacement, LayoutsOfOneAndTwoMonitorsAndTheDecoderCard) {
  const std::vector<MonitorInfo> one = {{kPrimary, true}};
  const std::vector<MonitorInfo> two = {{kPrimary, true}, {kSecond, false}};
  const std::vector<MonitorInfo> narrow = {{kPrimary, true}, {kNarrow, false}};
  struct Case {
    const char* name;
    PlacementInput input;
    bool bigMenu;
    ScreenRect select, video, main;
    bool hasVideoRect;
  } cases[] = {
      {"one monitor", Input(one), false, kPrimary, kPrimary, kPrimary, true},
      {"two monitors", Input(two), true, kPrimary, kSecond, kSecond, true},
      {"two, swapped", Input(two, 0, 1), true, kSecond, kPrimary, kPrimary, true},
      {"two, forced single", Input(two, 1), false, kPrimary, kPrimary, kPrimary, true},
      {"video monitor under 640 wide", Input(narrow), false, kPrimary, kPrimary, kPrimary, true},
      {"decoder card, one monitor", Input(one, 0, 0, true), true, kPrimary, kPrimary, {0, 0, 0, 0}, false},
      {"decoder card, two monitors", Input(two, 0, 0, true), true, kPrimary, kPrimary, {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MonitorPlacement placement = PlaceMonitors(c.input);
    EXPECT_EQ(placement.bigMenu, c.bigMenu);
    EXPECT_EQ(placement.selectMonitor, c.select);
    EXPECT_EQ(placement.videoMonitor, c.video);
    EXPECT_EQ(placement.mainWindow, c.main);
    EXPECT_EQ(placement.hasVideoRect, c.hasVideoRect);
    // The video rectangle is relative to the main window: its origin is zero and its size is the
    // window's. Hardware-decoder cases are skipped because the card's rectangle is not checked
    // here.
    if (c.hasVideoRect && !c.input.hardwareDecoder) {
      EXPECT_EQ(placement.videoRect, (ScreenRect{0, 0, c.main.Width(), c.main.Height()}));
    }
  }
}

TEST(MonitorPlacement, TopMostAndALaterMonitorOfTheSameKind) {
  // The narrow monitor is listed before kSecond, so the placement must skip it and take the later,
  // wide enough monitor for video.
  PlacementInput input = Input({{kPrimary, true}, {kNarrow, false}, {kSecond, false}});
  input.topMost = 1;
  const MonitorPlacement placement = PlaceMonitors(input);
  EXPECT_TRUE(placement.bigMenu);
  EXPECT_EQ(placement.videoMonitor, kSecond);
  EXPECT_TRUE(placement.mainTopMost);
  // A default input leaves topMost at zero, so the main window is not kept on top.
  EXPECT_FALSE(PlaceMonitors(Input({{kPrimary, true}})).mainTopMost);
}

TEST(MonitorPlacement, SelectScreenRectangle) {
  using zr::records::MenuWindowSettings;
  const MonitorPlacement single = PlaceMonitors(Input({{kPrimary, true}}));
  const MonitorPlacement big = PlaceMonitors(Input({{kPrimary, true}, {kSecond, false}}));
  MenuWindowSettings fixed;
  fixed.PositionAuto = 0;
  fixed.SizeAuto = 0;
  fixed.X = 10;
  fixed.Y = 20;
  fixed.Width = 300;
  fixed.Height = 200;
  MenuWindowSettings sizeOnly = fixed;
  sizeOnly.PositionAuto = 1;
  // Worked rows: default settings on the single 1024x768 screen give 520x390 in the top-right
  // corner. The fixed settings give X, Y plus width and height, so 10,20 to 310,220. Size-only
  // keeps 300x200 but places it automatically at the top right, 1024 - 300 = 724. The big menu
  // ignores the settings, fills the primary and asks to show.
  struct Case {
    const MonitorPlacement& placement;
    MenuWindowSettings window;
    ScreenRect rect;
    bool show;
  } cases[] = {
      {single, MenuWindowSettings{}, {1024 - 520, 0, 1024, 390}, false},
      {single, fixed, {10, 20, 310, 220}, false},
      {single, sizeOnly, {1024 - 300, 0, 1024, 200}, false},
      {big, fixed, kPrimary, true},
  };
  for (const Case& c : cases) {
    // show starts opposite to the expected value, so the check proves PlaceSelectScreen writes it
    // in every case.
    bool show = !c.show;
    EXPECT_EQ(PlaceSelectScreen(c.placement, c.window, show), c.rect);
    EXPECT_EQ(show, c.show);
  }
}
