/*
 * Tests loading a picture from a file or from encoded bytes in memory, refusing input that is no
 * picture, and drawing the loaded image stretched over a painter rectangle. The helpers build an
 * image with known coloured quadrants and encode it in a chosen Qt format. That lets the tests
 * check exact sizes after loading and exact pixel colours after rendering.
 */
#include "player/playback/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QPainter>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The QBuffer writes Qt's encoding of the image in the named format into `bytes`, which is then
// copied into a byte vector.
std::vector<std::uint8_t> Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return {bytes.begin(), bytes.end()};
}

// The right and lower parts take width - width / 2 and height - height / 2, so odd sizes still
// cover every pixel. For 64x48: red is columns 0..31 and rows 0..23, green is columns 32..63 and
// rows 0..23, and blue is rows 24..47.
QImage Quadrants(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
  painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
  painter.fillRect(0, height / 2, width, height - height / 2, Qt::blue);
  return image;
}

}  // namespace

TEST(Picture, LoadsFilesAndBytesAndRefusesWhatIsNoPicture) {
  // The process id keeps the folders of parallel runs apart.
  const fs::path dir = fs::temp_directory_path() / ("zr_picture_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto jpeg = Encoded(Quadrants(64, 48), "JPG");
  std::ofstream(dir / "a.jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  std::ofstream(dir / "bad.jpg") << "not a picture";

  CPicture picture;
  EXPECT_FALSE(picture.IsLoaded());
  EXPECT_EQ(picture.GetSizePixels(), QSize(0, 0));
  // JPEG is lossy, but the pixel size must come back exactly as encoded.
  EXPECT_EQ(picture.LoadFile(dir / "a.jpg"), 1);
  EXPECT_EQ(picture.GetSizePixels(), QSize(64, 48));
  // A failed load leaves the picture empty, whatever it held.
  EXPECT_EQ(picture.LoadFile(dir / "bad.jpg"), 0);
  EXPECT_FALSE(picture.IsLoaded());
  // A missing file fails just like a file with wrong content.
  EXPECT_EQ(picture.LoadFile(dir / "missing.jpg"), 0);
  EXPECT_EQ(picture.LoadFromMemory(Encoded(Quadrants(10, 10), "BMP")), 1);
  EXPECT_EQ(picture.GetSizePixels(), QSize(10, 10));
  // An empty byte vector is refused like any other non-picture.
  EXPECT_EQ(picture.LoadFromMemory({}), 0);
  fs::remove_all(dir);
}

TEST(Picture, RenderRectStretchesUprightOverTheWholeRectangle) {
  CPicture picture;
  // 640x480 drawn into 800x600 scales by 1.25 both ways, so target pixel x maps to source x /
  // 1.25.
  ASSERT_EQ(picture.FromBitmap(Quadrants(640, 480)), 1);
  QImage target(800, 600, QImage::Format_RGB32);
  target.fill(Qt::white);
  QPainter painter(&target);
  EXPECT_TRUE(picture.RenderRect(painter, 0, 0, 800, 600));
  painter.end();
  EXPECT_EQ(target.pixelColor(10, 10), QColor(Qt::red));
  EXPECT_EQ(target.pixelColor(790, 10), QColor(Qt::green));
  EXPECT_EQ(target.pixelColor(10, 590), QColor(Qt::blue));
  EXPECT_EQ(target.pixelColor(790, 590), QColor(Qt::blue));
  // Either side of the centre: 390 / 1.25 = 312 is below 320 (red), 410 / 1.25 = 328 is above it
  // (green), and 290 / 1.25 = 232 is still in the top half.
  EXPECT_EQ(target.pixelColor(390, 290), QColor(Qt::red));
  EXPECT_EQ(target.pixelColor(410, 290), QColor(Qt::green));

  CPicture empty;
  QPainter again(&target);
  // A picture with nothing loaded draws nothing and returns false.
  EXPECT_FALSE(empty.Render(again, 0, 0, 10, 10));
}
