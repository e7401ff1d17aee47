#include "player/popups/layout_popups.h"

#include <gtest/gtest.h>

#include "app/player_fakes.h"

using zr::player::testing::Text;

TEST(LayoutPopups, RectanglesForTheScreenSizes) {
  struct Case {
    ScreenRect reference;
    const char *bar, *text, *recordingBar, *recordingText;
  } cases[] = {
      {{0, 0, 800, 600}, "237,376,564,441", "335,376,466,441", "5,4,332,69", "5,4,136,69"},
      {{0, 0, 1024, 768}, "307,481,717,564", "428,481,596,564", "5,4,415,87", "5,4,173,87"},
      // 800 wide: the fixed widths, the top from the height.
      {{0, 0, 800, 480}, "237,294,564,359", "335,294,466,359", "5,4,332,69", "5,4,136,69"},
      {{0, 0, 1920, 1080}, "576,676,1344,793", "803,676,1118,793", "5,4,773,121", "5,4,320,121"},
      // The windowed selection screen's size.
      {{0, 0, 520, 390}, "156,244,364,286", "218,244,303,286", "5,4,213,46", "5,4,90,46"},
      // A screen that does not start at (0, 0): every rectangle moves with its corner.
      {{1280, 0, 2080, 600}, "1517,376,1844,441", "1615,376,1746,441", "1285,4,1612,69", "1285,4,1416,69"},
      {{0, 100, 1024, 868}, "307,581,717,664", "428,581,596,664", "5,104,415,187", "5,104,173,187"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.reference));
    const PopupLayout layout = LayoutPopups(c.reference);
    EXPECT_EQ(Text(layout.statusBar), c.bar);
    EXPECT_EQ(Text(layout.statusText), c.text);
    EXPECT_EQ(Text(layout.recordingBar), c.recordingBar);
    EXPECT_EQ(Text(layout.recordingText), c.recordingText);
  }
}
