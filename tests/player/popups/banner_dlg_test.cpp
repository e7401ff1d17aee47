#include "player/popups/banner_dlg.h"

#include <gtest/gtest.h>

#include "popups/popup_fakes.h"

using namespace zr::player::testing;

namespace {

struct BannerRig {
  Log log;
  FakePopupWindow window{log};
  FakeTimers timers{log};
  FakePopupOwner owner{log};
  CBannerDlg banner;
  explicit BannerRig(const std::u16string& text, int width = 400) {
    banner.SetRect(0, 0, width, 40);
    banner.Create(&window, &timers);
    banner.SetText(&owner, text);
    log.clear();
  }
  // Ticks until the banner hides (at most `limit`).
  int TicksUntilHidden(int limit) {
    for (int tick = 1; tick <= limit; ++tick) {
      timers.Advance(CBannerDlg::kScrollMs);
      if (!window.shown) return tick;
    }
    return -1;
  }
};

}  // namespace

TEST(Banner, PassesRunTheirTicksThenTheBannerHides) {
  const std::u16string wide(40, u'歌');  // far wider than the strip
  struct Case {
    std::u16string text;
    int passes;
  } cases[] = {{wide, 2}, {wide, 1}, {u"", 2}, {u"欢迎光临", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passes);
    BannerRig rig(c.text);
    ASSERT_TRUE(rig.banner.Ready());
    if (c.text.empty()) {
      EXPECT_EQ(rig.banner.TextWidth(), 0);
    }
    if (c.text == wide) {
      EXPECT_GT(rig.banner.TextWidth(), 400);
    }
    rig.banner.Show(1, c.passes);
    EXPECT_TRUE(rig.window.shown);
    // A pass ends once the offset reaches text width + strip width + 20, in steps of 5.
    const int perPass = (rig.banner.TextWidth() + 400 + 20 + 4) / 5;
    EXPECT_EQ(rig.TicksUntilHidden(10000), perPass * c.passes);
    EXPECT_FALSE(rig.timers.IsRunning(CBannerDlg::kTimerScroll));
    EXPECT_EQ(rig.banner.PassesDone(), c.passes);
  }
}

TEST(Banner, TextMovesFromTheRightEdgeAndRestartsThere) {
  const std::u16string text(40, u'歌');
  BannerRig rig(text);
  rig.banner.Show(1, 2);
  rig.timers.Advance(CBannerDlg::kScrollMs);
  EXPECT_EQ(rig.banner.LastText().rect.left, 400);  // the first tick draws at the right edge
  rig.timers.Advance(CBannerDlg::kScrollMs * 9);
  EXPECT_EQ(rig.banner.LastText().rect.left, 400 - 45);
  EXPECT_EQ(rig.banner.LastText().colour, 0xFFFF00u);
  // Cyan text pixels and the grey strip are on the canvas.
  const QImage& canvas = rig.banner.Canvas();
  int cyan = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 355; x < 400; ++x) cyan += canvas.pixel(x, y) == qRgb(0, 255, 255) ? 1 : 0;
  }
  EXPECT_GT(cyan, 20);
  EXPECT_EQ(canvas.pixel(10, 20), qRgb(0x5C, 0x5C, 0x5C));

  // The last tick of the first pass draws far left; the next starts at the right edge again.
  const int perPass = (rig.banner.TextWidth() + 420 + 4) / 5;
  rig.timers.Advance(CBannerDlg::kScrollMs * (perPass - 10));
  EXPECT_EQ(rig.banner.PassesDone(), 1);
  EXPECT_LE(rig.banner.LastText().rect.left + rig.banner.TextWidth(), -15);
  rig.timers.Advance(CBannerDlg::kScrollMs);
  EXPECT_EQ(rig.banner.LastText().rect.left, 400);
}

TEST(Banner, HiddenAtOnceAndKeysGoToTheOwner) {
  BannerRig rig(u"欢迎");
  EXPECT_EQ(Text(rig.window.rect), "0,0,400,40");
  rig.banner.Show(1, 2);
  rig.timers.Advance(600);
  rig.banner.Show(0, 0);
  EXPECT_FALSE(rig.window.shown);
  EXPECT_FALSE(rig.timers.IsRunning(CBannerDlg::kTimerScroll));
  rig.banner.OnKey(0x20);
  EXPECT_EQ(rig.log.back(), "owner.Key 32");
}
