// The bitmap writer, read back by Qt's own bitmap reader.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <iterator>

#include "framecut/compose/frame_image.h"
#include "support/gif_builder.h"

namespace zr::framecut {
namespace {

// Reads a little-endian 32-bit field; each byte is taken as uint8_t so values above 127 are not
// sign-extended, and the top byte is widened to uint32_t before its shift by 24.
std::uint32_t U32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint8_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24);
}

TEST(BitmapFile, WritesPaddedBottomUpRowsOfThreeBytes) {
  // 3 x 2 pixels, each a different colour: rows of 9 bytes padded to 12.
  const int width = 3, height = 2;
  // AlignRow4(3) is 12, nine pixel bytes plus three of padding, so two rows make 24 bytes; 0xEE
  // marks the padding.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(AlignRow4(width)) * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Each pixel is stored blue, green, red, three bytes.
      std::uint8_t* p = pixels.data() + y * AlignRow4(width) + x * 3;
      p[0] = static_cast<std::uint8_t>(10 * x);        // blue
      p[1] = static_cast<std::uint8_t>(100 + 10 * y);  // green
      p[2] = static_cast<std::uint8_t>(200 + x + y);   // red
    }
  }
  const cFrameImage image(width, height, pixels);
  // PixelAt puts red in the low byte: pixel (2,1) has red 203, green 110 and blue 20.
  EXPECT_EQ(image.PixelAt(2, 1), 203u | (110u << 8) | (20u << 16));

  test::TempFolder dir("bitmap");
  const auto file = dir / "IMG00000.bmp";
  // A longer file already in place must be cut, or the size check below would see its leftover
  // bytes.
  std::ofstream(file) << "an older, longer file that must not survive the write";
  ASSERT_TRUE(image.SaveAsBitmap(file));

  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // 54 header bytes, 14 for the file header and 40 for the info header, plus two rows of 12 bytes.
  ASSERT_EQ(bytes.size(), 54u + 24u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(U32(bytes, 2), 78u);   // file size
  EXPECT_EQ(U32(bytes, 10), 54u);  // pixel data offset
  EXPECT_EQ(U32(bytes, 14), 40u);
  EXPECT_EQ(U32(bytes, 18), 3u);
  EXPECT_EQ(U32(bytes, 22), 2u);  // positive height: bottom row first
  // 24 bits per pixel.
  EXPECT_EQ(bytes[28], 24);
  EXPECT_EQ(U32(bytes, 30), 0u);  // uncompressed
  EXPECT_EQ(U32(bytes, 34), 24u);
  // The green byte of the first stored pixel: the bottom row, y = 1, has green 100 + 10 = 110.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[54 + 1]), 110);  // first stored row is y = 1

  const QImage read(QString::fromStdString(file.string()), "BMP");
  ASSERT_FALSE(read.isNull());
  ASSERT_EQ(read.size(), QSize(width, height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // qRgb takes red, green, blue, so this checks the channel order written to disk as well as
      // the row order.
      EXPECT_EQ(read.pixel(x, y), qRgb(200 + x + y, 100 + 10 * y, 10 * x)) << x << "," << y;
    }
  }
  // An unreachable folder makes SaveAsBitmap return false rather than throw.
  EXPECT_FALSE(image.SaveAsBitmap(dir / "no/such/folder/x.bmp"));
}

}  // namespace
}  // namespace zr::framecut
