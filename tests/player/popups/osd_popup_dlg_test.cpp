#include "player/popups/osd_popup_dlg.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "popups/popup_fakes.h"

using namespace zr::player::testing;
using zr::popups::DrawnText;
using zr::popups::TextAlign;

namespace {

// The status popup of an 800x600 screen.
struct PopupRig {
  Log log;
  FakePopupWindow window{log};
  FakeTimers timers{log};
  FakePopupOwner owner{log};
  COsdPopupDlg popup;
  PopupRig() {
    popup.SetLayout({237, 376, 564, 441}, {335, 376, 466, 441});
    popup.SetOwner(&owner);
    popup.Create(&window, &timers);
    log.clear();
  }
};

bool IsBlue(QRgb pixel) { return pixel == qRgb(0, 0, 255); }

}  // namespace

TEST(OsdPopup, CreatedHiddenAtTheTextRectangle) {
  PopupRig rig;
  EXPECT_EQ(Text(rig.window.rect), "335,376,466,441");
  EXPECT_FALSE(rig.window.shown);
  EXPECT_FALSE(rig.popup.Visible());
  EXPECT_EQ(rig.popup.Canvas().size(), QSize(327, 65));
}

TEST(OsdPopup, BarEndsForTheLevels) {
  struct Case {
    int width, left, level;
    const char* bar;
  } cases[] = {
      {327, 88, 0, "88,21,88,43"},     // level 0: no bar
      {327, 88, 1, "88,21,91,43"},     // 186 x 0.02 = 3.72
      {327, 88, 25, "88,21,181,43"},   // 93
      {327, 88, 50, "88,21,274,43"},   // 53 pixels short of the right edge
      {327, 123, 50, "123,21,274,43"},  // the microphone's bar starts further right
      {410, 88, 50, "88,30,357,52"},   // 1024x768 popup: 83 high
      {410, 123, 49, "123,30,352,52"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.left) + " " + std::to_string(c.level));
    const int height = c.width == 327 ? 65 : 83;
    EXPECT_EQ(Text(COsdPopupDlg::BarFill(c.width, height, c.left, c.level)), c.bar);
  }
  // Every full bar ends 53 pixels short of the right edge, or one pixel less in single precision.
  for (int width = 200; width <= 1000; ++width) {
    for (int left : {88, 123}) {
      const int end = COsdPopupDlg::BarFill(width, 65, left, 50).right;
      EXPECT_TRUE(end == width - 53 || end == width - 54) << width << " " << left;
    }
  }
}

TEST(OsdPopup, VolumeAndMicrophoneDrawLabelLevelAndBar) {
  PopupRig rig;
  rig.popup.ShowVolume(50);
  EXPECT_EQ(rig.popup.Background(), 130);
  const std::vector<DrawnText> volume = {
      {u"音量", {13, 0, 327, 65}, 0xFFFF, TextAlign::Left, 34},
      {u"50", {0, 0, 311, 65}, 0xFFFF, TextAlign::Right, 34},
  };
  EXPECT_EQ(rig.popup.Texts(), volume);
  EXPECT_EQ(Text(rig.popup.Bar()), "88,21,274,43");
  const QImage& canvas = rig.popup.Canvas();
  EXPECT_TRUE(IsBlue(canvas.pixel(88, 32)));
  EXPECT_TRUE(IsBlue(canvas.pixel(273, 21)));
  EXPECT_TRUE(IsBlue(canvas.pixel(273, 42)));
  EXPECT_FALSE(IsBlue(canvas.pixel(274, 32)));
  EXPECT_FALSE(IsBlue(canvas.pixel(150, 43)));
  EXPECT_FALSE(IsBlue(canvas.pixel(87, 32)));
  EXPECT_EQ(Text(rig.window.rect), "237,376,564,441");
  EXPECT_TRUE(rig.popup.BarMode());
  EXPECT_TRUE(rig.window.shown);

  rig.popup.ShowMic(0);
  EXPECT_EQ(rig.popup.Texts()[0].text, u"麦克风");
  EXPECT_EQ(rig.popup.Texts()[1].text, u"0");
  EXPECT_EQ(rig.popup.Bar().Width(), 0);
  // The bar of the volume drawing is gone: the background was drawn anew.
  EXPECT_FALSE(IsBlue(rig.popup.Canvas().pixel(200, 32)));
}

TEST(OsdPopup, TextsMessagesAndTheirRectangles) {
  PopupRig rig;
  rig.popup.ShowVolume(10);
  rig.log.clear();
  // A status text after a bar moves the window back to the text rectangle.
  rig.popup.ShowText(u"暂 停", 0);
  EXPECT_EQ(rig.log, (Log{"popup.Move 335,376,466,441"}));
  EXPECT_FALSE(rig.popup.BarMode());
  EXPECT_EQ(rig.popup.Background(), 131);
  EXPECT_EQ(rig.popup.Texts(), (std::vector<DrawnText>{{u"暂 停", {0, 0, 131, 65}, 0xFF0000, TextAlign::Centre, 34}}));
  // Blue text pixels lie in the text area.
  int blue = 0;
  for (int y = 0; y < 65; ++y) {
    for (int x = 0; x < 131; ++x) blue += IsBlue(rig.popup.Canvas().pixel(x, y)) ? 1 : 0;
  }
  EXPECT_GT(blue, 50);

  rig.log.clear();
  rig.popup.ShowMessage(u"到底啦");
  EXPECT_EQ(rig.log, (Log{"popup.Move 237,376,564,441", "timer.Start 1 2000"}));
  EXPECT_EQ(rig.popup.Texts(), (std::vector<DrawnText>{{u"到底啦", {0, 0, 327, 65}, 0xFFFF, TextAlign::Centre, 34}}));
  // A second message in bar mode does not move the window again.
  rig.log.clear();
  rig.popup.ShowMessage(u"到顶啦");
  EXPECT_EQ(rig.log, (Log{"timer.Start 1 2000"}));
}

TEST(OsdPopup, AutoHideAndTextsThatStay) {
  PopupRig rig;
  rig.popup.ShowText(u"重 唱", 1);
  rig.timers.Advance(1000);
  // Shown again while visible: the timer starts over.
  rig.popup.ShowText(u"快进8秒", 1);
  rig.timers.Advance(1999);
  EXPECT_TRUE(rig.popup.Visible());
  rig.log.clear();
  rig.timers.Advance(1);
  EXPECT_FALSE(rig.popup.Visible());
  EXPECT_EQ(rig.log, (Log{"popup.Hide", "owner.PopupHidden"}));
  EXPECT_FALSE(rig.timers.IsRunning(COsdPopupDlg::kTimerHide));

  // "暂 停" shown while the volume bar's timer runs stays after that timer's time.
  rig.popup.ShowVolume(20);
  rig.timers.Advance(500);
  rig.popup.ShowText(u"暂 停", 0);
  rig.timers.Advance(10000);
  EXPECT_TRUE(rig.popup.Visible());
  EXPECT_TRUE(rig.window.shown);
  // The next popup with a timer replaces it and hides when its time is up.
  rig.popup.ShowText(u"播 放", 1);
  rig.timers.Advance(2000);
  EXPECT_FALSE(rig.popup.Visible());
}

TEST(OsdPopup, BlinkingFlipsEverySecondUntilSwitchedOff) {
  PopupRig rig;
  rig.popup.ShowBlinking(u"录音...", 1);
  EXPECT_TRUE(rig.popup.Blinking());
  EXPECT_TRUE(rig.window.shown);
  EXPECT_FALSE(rig.timers.IsRunning(COsdPopupDlg::kTimerHide));
  std::vector<bool> shown;
  for (int i = 0; i < 4; ++i) {
    rig.timers.Advance(1000);
    shown.push_back(rig.window.shown);
  }
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));
  rig.popup.ShowBlinking(u"录音...", 0);
  EXPECT_FALSE(rig.popup.Visible());
  EXPECT_FALSE(rig.window.shown);
  EXPECT_FALSE(rig.timers.IsRunning(COsdPopupDlg::kTimerBlink));
  rig.timers.Advance(5000);
  EXPECT_FALSE(rig.window.shown);
}

TEST(OsdPopup, KeysGoToTheOwnerAndPaintingStretchesTheModesArea) {
  PopupRig rig;
  rig.popup.OnKey(0x4D);
  EXPECT_EQ(rig.log, (Log{"owner.Key 77"}));

  rig.popup.ShowVolume(50);
  QImage window(327, 65, QImage::Format_RGB32);
  window.fill(Qt::white);
  {
    QPainter painter(&window);
    rig.popup.PaintWindow(painter, window.rect(), 327, 65);
  }
  EXPECT_TRUE(IsBlue(window.pixel(100, 32)));
  // In text mode only the text area is shown, stretched over the window.
  rig.popup.ShowText(u"停 唱", 1);
  QImage text(131, 65, QImage::Format_RGB32);
  text.fill(Qt::white);
  {
    QPainter painter(&text);
    rig.popup.PaintWindow(painter, text.rect(), 131, 65);
  }
  EXPECT_EQ(text.pixel(130, 64), rig.popup.Canvas().pixel(130, 64));
}

TEST(OsdPopup, WithoutWindowOrTimersItKeepsItsState) {
  COsdPopupDlg popup;
  popup.SetLayout({237, 376, 564, 441}, {335, 376, 466, 441});
  popup.Create(nullptr, nullptr);
  popup.ShowText(u"静音开", 0);
  popup.ShowVolume(3);
  popup.OnKey(13);
  EXPECT_TRUE(popup.Visible());
  EXPECT_EQ(Text(popup.WindowRect()), "237,376,564,441");
}
