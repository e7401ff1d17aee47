#include "player/card/osd_bitmap.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <random>

namespace {

using Rgb = COsdBitmap::Rgb;

TEST(OsdBitmap, PaletteEntriesOfTheBt601Formulas) {
  struct Case {
    Rgb colour;
    std::array<std::uint8_t, 4> entry;
  };
  for (const Case& c : {Case{{255, 255, 255}, {255, 234, 127, 127}}, Case{{0, 0, 0}, {255, 16, 128, 128}},
                        Case{{240, 240, 240}, {255, 222, 127, 127}}, Case{{0, 0, 255}, {255, 81, 90, 239}},
                        Case{{255, 0, 0}, {255, 40, 239, 109}}}) {
    EXPECT_EQ(COsdBitmap::PaletteEntry(c.colour), c.entry);
  }
}

TEST(OsdBitmap, FlatColourIsOneEntryAndAllZeroIndices) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(0x37, 0x9A, 0xC5));
  COsdBitmap bitmap;
  ASSERT_EQ(bitmap.BuildFromImage(image), 1);
  std::vector<std::uint8_t> expected(8 + 1024 + 64 * 48, 0);
  const std::size_t total = expected.size();
  expected[0] = 0x3E;
  expected[1] = static_cast<std::uint8_t>(total >> 16);
  expected[2] = static_cast<std::uint8_t>(total >> 8);
  expected[3] = static_cast<std::uint8_t>(total);
  expected[4] = 64;  // little-endian inside the object
  expected[6] = 48;
  const auto first = COsdBitmap::PaletteEntry({0xC0, 0x90, 0x30});  // low nibbles cleared
  std::copy(first.begin(), first.end(), expected.begin() + 8);
  for (int i = 1; i < 256; ++i) {
    const std::uint8_t black[4] = {255, 16, 128, 128};
    std::copy(black, black + 4, expected.begin() + 8 + 4 * i);
  }
  EXPECT_EQ(bitmap.Bytes(), expected);

  // The copy: big-endian sizes, and refused when the room is too small.
  std::vector<std::uint8_t> copy(total);
  std::size_t length = total - 1;
  int width = 0, height = 0;
  EXPECT_EQ(bitmap.CopyTo(copy.data(), length, width, height), 0);
  length = total + 10;
  ASSERT_EQ(bitmap.CopyTo(copy.data(), length, width, height), 1);
  EXPECT_EQ(length, total);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  EXPECT_EQ(copy[4], 0);
  EXPECT_EQ(copy[5], 64);
  EXPECT_EQ(copy[6], 0);
  EXPECT_EQ(copy[7], 48);
  COsdBitmap empty;
  EXPECT_EQ(empty.GetLength(), 0u);
  EXPECT_EQ(empty.CopyTo(copy.data(), length, width, height), 0);
}

TEST(OsdBitmap, PictureIsStretchedToTheAskedSize) {
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(Qt::white);
  CPicture picture;
  ASSERT_EQ(picture.FromBitmap(image), 1);
  COsdBitmap bitmap;
  ASSERT_EQ(bitmap.Build(picture, 720, 576), 1);
  EXPECT_EQ(bitmap.GetLength(), 8u + 1024u + 414720u);
  // White reduces to (240, 240, 240): Y 222, Cb 127, Cr 127, and every pixel takes it.
  EXPECT_EQ(bitmap.Bytes()[9], 222);
  EXPECT_EQ(bitmap.Bytes()[10], 127);
  EXPECT_EQ(bitmap.Bytes()[11], 127);
  EXPECT_EQ(bitmap.Bytes().back(), 0);
  COsdBitmap own;
  ASSERT_EQ(own.Build(picture, 0, 576), 1);
  EXPECT_EQ(own.GetLength(), 8u + 1024u + 640u * 480u);
  EXPECT_EQ(own.Build(CPicture(), 720, 576), 0);
}

// Bins A (1 pixel), B (2), C (2), D (3) in bin order: the exchange sort leaves D, C, B, A, where a
// stable sort would give D, B, C, A.
TEST(OsdBitmap, TiedCountsEndWhereTheExchangeSortLeavesThem) {
  const Rgb a{0, 0, 0x10}, b{0, 0, 0x20}, c{0, 0x10, 0}, d{0x10, 0, 0};
  const std::vector<Rgb> pixels = {d, c, b, a, b, d, c, d};
  const auto reduced = COsdBitmap::ReduceColours(pixels);
  EXPECT_EQ(reduced.table[0], d);
  EXPECT_EQ(reduced.table[1], c);
  EXPECT_EQ(reduced.table[2], b);
  EXPECT_EQ(reduced.table[3], a);
  EXPECT_EQ(reduced.table[4], Rgb{});
  EXPECT_EQ(reduced.indices, (std::vector<std::uint8_t>{0, 1, 2, 3, 2, 0, 1, 0}));
}

// 256 bins twice each (red nibbles 0, 2 .. 14, all green nibbles, blue nibbles 0 and 1) and one
// more bin, red nibble 1, equally far from the entries of red 0 and red 2: the lower one wins.
TEST(OsdBitmap, ColourBeyondTheTableTakesTheLowestNearestEntry) {
  std::vector<Rgb> pixels;
  for (int blue = 0; blue < 2; ++blue)
    for (int green = 0; green < 16; ++green)
      for (int red = 0; red < 16; red += 2) {
        const Rgb colour{static_cast<std::uint8_t>(blue << 4), static_cast<std::uint8_t>(green << 4),
                         static_cast<std::uint8_t>(red << 4)};
        pixels.push_back(colour);
        pixels.push_back(colour);
      }
  const Rgb between{0, 0, 0x1F};
  pixels.push_back(between);
  const auto reduced = COsdBitmap::ReduceColours(pixels);
  EXPECT_EQ(reduced.table[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(reduced.table[1], (Rgb{0, 0, 0x20}));
  EXPECT_EQ(reduced.table[255], (Rgb{0x10, 0xF0, 0xE0}));
  EXPECT_EQ(reduced.indices.back(), 0);
  EXPECT_EQ(reduced.indices[2], 1);
}

// A photo-like picture decoded back from its OSD bitmap (palette YCbCr to RGB) stays close to
// the picture: the nibble cut, the table's misses and the conversion's rounding.
TEST(OsdBitmap, PictureDecodedBackStaysWithinTheReductionsError) {
  QImage image(160, 120, QImage::Format_RGB32);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int r = std::clamp(40 + x + noise(random), 0, 255);
      const int g = std::clamp(60 + y + noise(random), 0, 255);
      const int b = std::clamp(200 - x / 2 - y / 2 + noise(random), 0, 255);
      image.setPixel(x, y, qRgb(r, g, b));
    }
  COsdBitmap bitmap;
  ASSERT_EQ(bitmap.BuildFromImage(image), 1);
  const auto& bytes = bitmap.Bytes();
  double total = 0;
  int worst = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t index = bytes[8 + 1024 + static_cast<std::size_t>(y * image.width() + x)];
      const double Y = bytes[8 + 4 * index + 1] - 16.0, cb = bytes[8 + 4 * index + 2] - 128.0,
                   cr = bytes[8 + 4 * index + 3] - 128.0;
      const int r = static_cast<int>(std::lround(1.164 * Y + 1.596 * cr));
      const int g = static_cast<int>(std::lround(1.164 * Y - 0.392 * cb - 0.813 * cr));
      const int b = static_cast<int>(std::lround(1.164 * Y + 2.017 * cb));
      const QRgb original = image.pixel(x, y);
      for (int error : {std::abs(r - qRed(original)), std::abs(g - qGreen(original)), std::abs(b - qBlue(original))}) {
        total += error;
        worst = std::max(worst, error);
      }
    }
  const double mean = total / (3.0 * image.width() * image.height());
  EXPECT_LT(mean, 12.0);
  EXPECT_LT(worst, 40);
}

}  // namespace
