/*
 * Tests CBackdrop, the player's background picture. It loads pictures from the venue's Back
 * folder, paints random picks onto an 800x600 canvas, paints that canvas into client areas of any
 * size, and chooses what the window paints. Each test gets a fresh folder and a created canvas
 * from the fixture. A fixed-seed generator makes the random picks repeat from run to run.
 * RecordingOsd stands in for the decoder card's OSD, to check that pictures and show or hide calls
 * go there instead of to the canvas.
 */
#include "player/playback/backdrop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPainter>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

class BackdropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so concurrent runs do not share
    // pictures.
    venue_ = fs::temp_directory_path() /
             ("zr_backdrop_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(venue_);
    fs::create_directories(venue_ / "Back");
    // Without CreateCanvas, ChoosePaint answers Default, as the last test shows.
    ASSERT_TRUE(backdrop_.CreateCanvas());
  }
  void TearDown() override { fs::remove_all(venue_); }

  // A picture of one colour, or a 2x2 pattern of single pixels for the 1:1 probe.
  void Write(const std::string& name, QColor colour, QSize size = {80, 60}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString((venue_ / "Back" / name).string()), "PNG"));
  }

  fs::path venue_;
  CBackdrop backdrop_;
  std::mt19937 random_{7};
};

class RecordingOsd : public IBackdropOsd {
 public:
  // Counts pictures only; the picture itself is not kept.
  void SendPictureToOsd(const CPicture& picture) override { ++sent; }
  void ShowOsd() override { calls += "show;"; }
  void HideOsd() override { calls += "hide;"; }
  int sent = 0;
  std::string calls;
};

}  // namespace

TEST_F(BackdropTest, FortyPicturesGiveTheFirstThirtyByName) {
  for (int i = 0; i < 40; ++i) {
    char name[16];
    // Files are written from b39 down to b00 with red equal to the loop index. So b00 has red 39
    // and b29 has red 10, and the first thirty by name carry reds 10 to 39.
    std::snprintf(name, sizeof name, "b%02d.png", 39 - i);  // written in reverse order
    Write(name, QColor(i, 0, 0), {4, 4});
  }
  // With true as the second argument the pictures are cached, as Cached then reports.
  backdrop_.LoadBackgrounds(venue_, true);
  ASSERT_EQ(backdrop_.Names().size(), 30u);
  EXPECT_EQ(backdrop_.Names().front().filename(), "b00.png");
  EXPECT_EQ(backdrop_.Names().back().filename(), "b29.png");
  EXPECT_TRUE(backdrop_.Cached());
  // Picks spread over all thirty.
  std::set<int> seen;
  // With this seed, 400 picks reach all thirty pictures, so seen must end with exactly the thirty
  // reds.
  for (int i = 0; i < 400; ++i) {
    backdrop_.ShowRandomBackground(random_, false, nullptr);
    seen.insert(backdrop_.Canvas().pixelColor(1, 1).red());
  }
  EXPECT_EQ(seen.size(), 30u);
  EXPECT_LE(*seen.rbegin(), 39);
}

TEST_F(BackdropTest, SubFoldersAndBrokenFilesAreSkippedAndNoPictureIsBlack) {
  fs::create_directories(venue_ / "Back" / "sub");
  Write("only.png", Qt::green);
  // Without caching, the single picture is still painted on every pick, and the sub folder is not
  // counted among the names.
  backdrop_.LoadBackgrounds(venue_, false);
  ASSERT_EQ(backdrop_.Names().size(), 1u);
  EXPECT_FALSE(backdrop_.Cached());
  for (int i = 0; i < 5; ++i) {
    backdrop_.Canvas();
    backdrop_.ShowRandomBackground(random_, false, nullptr);
    EXPECT_EQ(backdrop_.Canvas().pixelColor(400, 300), QColor(Qt::green));
  }
  fs::remove(venue_ / "Back" / "only.png");
  // A file that does not decode leaves the canvas black rather than keeping the earlier green.
  std::ofstream(venue_ / "Back" / "broken.jpg") << "no picture";
  backdrop_.LoadBackgrounds(venue_, true);
  backdrop_.ShowRandomBackground(random_, false, nullptr);
  EXPECT_EQ(backdrop_.Canvas().pixelColor(400, 300), QColor(Qt::black));
  fs::remove_all(venue_ / "Back");
  // With no Back folder the name list is empty and a pick paints black.
  backdrop_.LoadBackgrounds(venue_, true);
  EXPECT_TRUE(backdrop_.Names().empty());
  backdrop_.ShowRandomBackground(random_, false, nullptr);
  EXPECT_EQ(backdrop_.Canvas().pixelColor(0, 0), QColor(Qt::black));
}

TEST_F(BackdropTest, CanvasIsStretchedToTheClientAreaAndCopiedOneToOneAt800x600) {
  // One-pixel columns alternate: stretching would blend or widen them, a 1:1 copy keeps them.
  QImage stripes(800, 600, QImage::Format_RGB32);
  for (int x = 0; x < 800; ++x) {
    for (int y = 0; y < 600; ++y) stripes.setPixelColor(x, y, (x % 2) ? Qt::white : Qt::black);
  }
  // The red corner pixel shows that the bottom-right edge is not cropped.
  stripes.setPixelColor(799, 599, Qt::red);
  ASSERT_TRUE(stripes.save(QString::fromStdString((venue_ / "Back" / "s.png").string())));
  backdrop_.LoadBackgrounds(venue_, true);
  backdrop_.ShowRandomBackground(random_, false, nullptr);

  QImage exact(800, 600, QImage::Format_RGB32);
  {
    QPainter painter(&exact);
    // At 800x600 the canvas is copied pixel for pixel, so the single-pixel columns stay black and
    // white.
    backdrop_.PaintClient(painter, exact.size(), CBackdrop::Paint::Canvas);
  }
  EXPECT_EQ(exact.pixelColor(100, 10), QColor(Qt::black));
  EXPECT_EQ(exact.pixelColor(101, 10), QColor(Qt::white));
  EXPECT_EQ(exact.pixelColor(799, 599), QColor(Qt::red));

  // Quadrants show the stretch: the canvas's centre lands on the client area's centre.
  Write("q.png", Qt::blue, {800, 600});
  fs::remove(venue_ / "Back" / "s.png");
  backdrop_.LoadBackgrounds(venue_, true);
  backdrop_.ShowRandomBackground(random_, false, nullptr);
  {
    QPainter painter(&const_cast<QImage&>(backdrop_.Canvas()));
    // Yellow covers the canvas's top-left quarter. Stretched to 1024x768, it reaches x 512 and y
    // 384, so (500, 370) is yellow and (524, 370) is blue.
    painter.fillRect(0, 0, 400, 300, Qt::yellow);
  }
  QImage large(1024, 768, QImage::Format_RGB32);
  large.fill(Qt::white);
  {
    QPainter painter(&large);
    backdrop_.PaintClient(painter, large.size(), CBackdrop::Paint::Canvas);
  }
  EXPECT_EQ(large.pixelColor(1023, 767), QColor(Qt::blue));
  EXPECT_EQ(large.pixelColor(500, 370), QColor(Qt::yellow));
  EXPECT_EQ(large.pixelColor(524, 398), QColor(Qt::blue));
  EXPECT_EQ(large.pixelColor(524, 370), QColor(Qt::blue));

  large.fill(Qt::white);
  {
    QPainter painter(&large);
    // Black mode fills the whole area whatever the canvas holds.
    backdrop_.PaintClient(painter, large.size(), CBackdrop::Paint::Black);
  }
  EXPECT_EQ(large.pixelColor(1000, 700), QColor(Qt::black));
}

TEST_F(BackdropTest, VisibilityAndWhatThePaintingShows) {
  using P = CBackdrop::Paint;
  EXPECT_TRUE(backdrop_.Visible());
  // SetVisible returns true only when the caller must repaint; repeating the current state returns
  // false.
  EXPECT_FALSE(backdrop_.SetVisible(true, false, nullptr));  // no change, no repaint
  // Shown, the backdrop is painted whatever plays (an audio-only song has no video to show);
  // hidden, the video is, or black while nothing plays.
  struct Case {
    bool shown;
    PlayState state;
    P paint;
  };
  for (const Case& c : {Case{true, StateIdle, P::Canvas}, Case{true, StateBackground, P::Canvas},
                        Case{true, StatePlaying, P::Canvas}, Case{true, StatePaused, P::Canvas},
                        Case{false, StateIdle, P::Black}, Case{false, StateBackground, P::Default},
                        Case{false, StatePlaying, P::Default}, Case{false, StatePaused, P::Default}}) {
    SCOPED_TRACE(std::to_string(c.shown) + " " + std::to_string(c.state));
    backdrop_.SetVisible(c.shown, false, nullptr);
    // In every row, a minimised window paints nothing, and when the decoder card shows the
    // backdrop the window paints Default.
    EXPECT_EQ(backdrop_.ChoosePaint(false, c.state, false), c.paint);
    EXPECT_EQ(backdrop_.ChoosePaint(true, c.state, false), P::Nothing);  // minimised
    EXPECT_EQ(backdrop_.ChoosePaint(false, c.state, true), P::Default);  // the decoder card shows it
  }
  // The loop ends hidden, so showing again asks for a repaint.
  EXPECT_TRUE(backdrop_.SetVisible(true, false, nullptr));

  RecordingOsd osd;
  // With the card in use, visibility changes go to the OSD's hide and show, and no repaint is
  // asked for.
  EXPECT_FALSE(backdrop_.SetVisible(false, true, &osd));
  EXPECT_FALSE(backdrop_.SetVisible(true, true, &osd));
  EXPECT_EQ(osd.calls, "hide;show;");
  Write("a.png", Qt::red);
  backdrop_.LoadBackgrounds(venue_, true);
  // With the card in use, the picked picture goes to the OSD once and the canvas keeps its black.
  backdrop_.ShowRandomBackground(random_, true, &osd);
  EXPECT_EQ(osd.sent, 1);
  EXPECT_EQ(backdrop_.Canvas().pixelColor(10, 10), QColor(Qt::black));  // the canvas stays untouched

  CBackdrop none;
  // none never created a canvas.
  EXPECT_EQ(none.ChoosePaint(false, StateIdle, false), P::Default);  // no canvas yet
}
