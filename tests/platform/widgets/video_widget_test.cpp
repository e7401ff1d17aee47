/*
 * Tests CVideoWidget from both ends. Messages posted from another thread reach the handler on the
 * UI thread, in order, and are dropped once the widget is gone. Frames handed over from a
 * streaming thread are painted stretched over the widget, then limited to a rectangle or hidden by
 * VideoWindowChanged. A kept frame is drawn by a grab without queuing a repaint, and frames too
 * short for their size are ignored. Posting is asynchronous, so ProcessUntil pumps the event loop
 * until a condition holds.
 */
#include "platform/widgets/video_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>
#include <thread>
#include <vector>

namespace {

using zr::widgets::CVideoWidget;

// Runs the event loop until `done` holds or five seconds pass.
template <typename Done>
bool ProcessUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // done() is checked once more, so a condition that became true on the last pass still counts as
  // success.
  return done();
}

// A BGRx picture of two columns: blue on the left, red on the right.
std::vector<std::uint8_t> TwoColumns(int width, int height, int stride) {
  // The buffer holds stride bytes per row, and bytes past width*4 stay zero as padding.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[static_cast<std::size_t>(y) * stride + x * 4];
      // For width 8, columns 0 to 3 get only blue and columns 4 to 7 get only red.
      if (x < width / 2) p[0] = 0xFF; else p[2] = 0xFF;  // B, G, R, x
    }
  return pixels;
}

TEST(VideoWidget, PostedMessagesArriveOnTheUiThreadInOrder) {
  CVideoWidget widget;
  EXPECT_EQ(widget.NativeWindow(), 0u);  // offscreen: pictures are handed over
  std::vector<std::uintptr_t> received;
  bool onUiThread = true;
  widget.SetMessageHandler([&](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    EXPECT_EQ(message, 1524u);
    EXPECT_EQ(lParam, 7);
    received.push_back(wParam);
  });
  std::thread streaming([&] {
    for (std::uintptr_t i = 0; i < 200; ++i) widget.PostMessage(1524, i, 7);
  });
  // The join comes before any events are processed, so all 200 posts are queued while the UI
  // thread is idle.
  streaming.join();
  EXPECT_TRUE(received.empty());  // posted, not sent
  ASSERT_TRUE(ProcessUntil([&] { return received.size() == 200; }));
  for (std::uintptr_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i], i);
  EXPECT_TRUE(onUiThread);
}

TEST(VideoWidget, AMessagePostedToAWidgetThatIsGoneIsDropped) {
  int calls = 0;
  {
    auto widget = std::make_unique<CVideoWidget>();
    widget->SetMessageHandler([&](unsigned, std::uintptr_t, std::intptr_t) { ++calls; });
    widget->PostMessage(1524, 1, 0);
  }
  QApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

TEST(VideoWidget, HandedOverPicturesArePaintedStretchedUntilTheGraphHidesThem) {
  CVideoWidget widget;
  widget.resize(200, 100);
  // Each row holds 8*4 = 32 bytes of pixels plus 8 bytes of padding that the widget must skip.
  const int width = 8, height = 4, stride = 40;  // rows padded past the pixels
  const std::vector<std::uint8_t> pixels = TwoColumns(width, height, stride);
  std::thread streaming([&] { widget.ShowFrame({width, height, stride, pixels}); });
  streaming.join();
  ASSERT_EQ(widget.FramesShown(), 1);
  EXPECT_EQ(widget.LastFrame().size(), QSize(width, height));

  QImage shown = widget.grab().toImage();
  // The 8x4 picture is stretched to 200x100: x 20 maps to source column 0 (blue), and x 180 maps
  // to column 7 (red).
  EXPECT_EQ(QColor(shown.pixel(20, 50)), QColor(Qt::blue));
  EXPECT_EQ(QColor(shown.pixel(180, 50)), QColor(Qt::red));

  // The graph places the video in the right half only.
  widget.VideoWindowChanged({100, 0, 100, 100, true, false, false});
  // The change takes effect through the event loop, so the test waits until the widget reports
  // left 100.
  ASSERT_TRUE(ProcessUntil([&] { return widget.WindowState().left == 100; }));
  shown = widget.grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(50, 50)), QColor(Qt::black));
  // With the video in x 100 to 200, x 120 falls on source column 1 (blue), x 190 on column 7
  // (red), and x 50 lies outside the video (black).
  EXPECT_EQ(QColor(shown.pixel(120, 50)), QColor(Qt::blue));
  EXPECT_EQ(QColor(shown.pixel(190, 50)), QColor(Qt::red));

  // With the first flag false the video is hidden, and the test expects a black widget and a blank
  // cursor.
  widget.VideoWindowChanged({100, 0, 100, 100, false, true, false});
  ASSERT_TRUE(ProcessUntil([&] { return !widget.WindowState().visible; }));
  shown = widget.grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(190, 50)), QColor(Qt::black));
  EXPECT_EQ(widget.cursor().shape(), Qt::BlankCursor);
}

TEST(VideoWidget, APictureKeptFromAWindowSinkQueuesNoRepaintButAGrabDrawsIt) {
  CVideoWidget widget;
  widget.resize(200, 100);
  widget.show();
  QApplication::processEvents();
  PaintCounter paints;
  // The filter is installed after the first show has been processed, so only paints that KeepFrame
  // might cause are counted.
  widget.installEventFilter(&paints);
  const int width = 8, height = 4, stride = 32;
  const std::vector<std::uint8_t> pixels = TwoColumns(width, height, stride);
  std::thread streaming([&] { widget.KeepFrame({width, height, stride, pixels}); });
  streaming.join();
  ASSERT_EQ(widget.FramesShown(), 1);
  QApplication::processEvents();
  EXPECT_EQ(paints.count, 0) << "the sink draws it; a repaint would cover it";
  const QImage shown = widget.grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(20, 50)), QColor(Qt::blue));
  EXPECT_EQ(QColor(shown.pixel(180, 50)), QColor(Qt::red));
}

TEST(VideoWidget, AFrameShorterThanItsSizeIsIgnored) {
  CVideoWidget widget;
  // Four rows at stride 32 need 128 bytes, and this buffer holds 127.
  const std::vector<std::uint8_t> pixels(8 * 4 * 4 - 1);
  widget.ShowFrame({8, 4, 32, pixels});
  // A stride of 16 is shorter than a row of 8 BGRx pixels (32 bytes), so this frame is rejected
  // although 256 bytes would otherwise be enough.
  widget.ShowFrame({8, 4, 16, std::vector<std::uint8_t>(256)});  // stride below the row
  EXPECT_EQ(widget.FramesShown(), 0);
  EXPECT_TRUE(widget.LastFrame().isNull());
}

}  // namespace
