/*
 * Turns a picture into the byte layout of the decoder card's OSD bitmap. Build renders a CPicture
 * onto a black RGB32 canvas and hands the canvas to BuildFromImage, which reads it as 24-bit
 * pixels. ReduceColours sorts the pixels into 4096 colour bins and keeps the 256 most common as
 * the table, and PaletteEntry turns each table colour into a Y/Cb/Cr entry. The result is held in
 * bitmap_, with width_ and height_ beside it, until the next successful build. CopyTo hands out a
 * copy whose size fields are rewritten big-endian.
 */
#include "player/card/osd_bitmap.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/system/byte_order.h"

namespace {

// Keeps the top four bits of each channel: blue picks the block of 256, green the row of 16 and
// red the cell, giving 0..4095. Example: blue 0xFF, green 0x80, red 0x10 gives 15*256 + 8*16 + 1 =
// 3969.
int Bin(const COsdBitmap::Rgb& c) { return (c.blue >> 4) * 256 + (c.green >> 4) * 16 + (c.red >> 4); }

COsdBitmap::Rgb BinColour(int bin) {
  // Inverse of Bin, giving the bin's low corner with the low four bits zero. Example: 3969 gives
  // blue 0xF0, green 0x80, red 0x10.
  return {static_cast<std::uint8_t>((bin >> 8 & 0xF) << 4), static_cast<std::uint8_t>((bin >> 4 & 0xF) << 4),
          static_cast<std::uint8_t>((bin & 0xF) << 4)};
}

int SquaredDistance(const COsdBitmap::Rgb& a, const COsdBitmap::Rgb& b) {
  const int db = a.blue - b.blue, dg = a.green - b.green, dr = a.red - b.red;
  return db * db + dg * dg + dr * dr;
}

}  // namespace

COsdBitmap::Reduced COsdBitmap::ReduceColours(std::span<const Rgb> pixels) {
  std::vector<std::uint32_t> counts(4096, 0);
  for (const Rgb& pixel : pixels) ++counts[static_cast<std::size_t>(Bin(pixel))];
  std::vector<int> bins;
  for (int bin = 0; bin < 4096; ++bin)
    if (counts[static_cast<std::size_t>(bin)] > 0) bins.push_back(bin);
  // The exchange sort: a later bin moves up only when its count is strictly larger, so equal
  // counts end where these swaps leave them (not in bin order).
  for (std::size_t i = 0; i < bins.size(); ++i)
    for (std::size_t j = i + 1; j < bins.size(); ++j)
      if (counts[static_cast<std::size_t>(bins[j])] > counts[static_cast<std::size_t>(bins[i])]) std::swap(bins[i], bins[j]);

  Reduced reduced;
  std::vector<std::uint8_t> entryOfBin(4096, 0);
  // At most 256 bins become table entries. With fewer bins, the remaining entries keep the
  // all-zero (black) default, and empty input gives such a table and no indices.
  const std::size_t kept = std::min<std::size_t>(bins.size(), 256);
  for (std::size_t i = 0; i < kept; ++i) {
    reduced.table[i] = BinColour(bins[i]);
    entryOfBin[static_cast<std::size_t>(bins[i])] = static_cast<std::uint8_t>(i);
  }
  // Runs only when more than 256 bins occur, so the table is full here. Each extra bin maps to the
  // entry nearest in squared RGB distance.
  for (std::size_t k = kept; k < bins.size(); ++k) {
    const Rgb colour = BinColour(bins[k]);
    std::size_t best = 0;
    int bestDistance = SquaredDistance(colour, reduced.table[0]);
    for (std::size_t i = 1; i < 256; ++i) {
      const int distance = SquaredDistance(colour, reduced.table[i]);
      if (distance < bestDistance) {  // strictly: the lowest entry wins a tie
        best = i;
        bestDistance = distance;
      }
    }
    entryOfBin[static_cast<std::size_t>(bins[k])] = static_cast<std::uint8_t>(best);
  }
  reduced.indices.resize(pixels.size());
  // Every pixel's bin was counted above, so each pixel finds an entry, and pixels that share a bin
  // always share an index.
  for (std::size_t p = 0; p < pixels.size(); ++p) reduced.indices[p] = entryOfBin[static_cast<std::size_t>(Bin(pixels[p]))];
  return reduced;
}

std::array<std::uint8_t, 4> COsdBitmap::PaletteEntry(const Rgb& c) {
  const int r = c.red, g = c.green, b = c.blue;
  // BT.601 studio range in fixed point, with coefficients scaled by 10000 and the offset 16 (or
  // 128 for Cb and Cr) added as 160000 (or 1280000). Example: white gives 8588*255 + 160000 =
  // 2349940, so Y = 234; black gives Y = 16.
  const int y = std::min((2568 * r + 5041 * g + 979 * b + 160000) / 10000, 235);
  const int cb = std::min((-1485 * r - 2908 * g + 4392 * b + 1280000) / 10000, 240);
  const int cr = std::min((4392 * r - 3681 * g - 712 * b + 1280000) / 10000, 240);
  return {255, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(cb), static_cast<std::uint8_t>(cr)};
}

int COsdBitmap::Build(const CPicture& picture, int width, int height) {
  if (!picture.IsLoaded()) return 0;
  // A width or height of 0 or less makes both fall back to the picture's own size.
  if (width <= 0 || height <= 0) {
    const QSize size = picture.GetSizePixels();
    width = size.width();
    height = size.height();
  }
  if (width <= 0 || height <= 0) return 0;
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    // The inner scope ends the painter before the canvas is read. A failed render returns 0 and
    // keeps the previously stored bitmap.
    if (!picture.Render(painter, 0, 0, width, height)) return 0;
  }
  return BuildFromImage(canvas);
}

int COsdBitmap::BuildFromImage(const QImage& source) {
  // A larger side would not fit the 16-bit width and height fields.
  if (source.isNull() || source.width() > 0xFFFF || source.height() > 0xFFFF) return 0;
  // Always the 24-bit branch: the display here is never a palette display.
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  const int width = image.width(), height = image.height();
  std::vector<Rgb> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = image.constScanLine(y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = row + 3 * x;
      // Format_RGB888 stores red, green, blue, so the bytes are reversed into Rgb's blue, green,
      // red order. Each row is fetched through constScanLine because QImage may pad rows.
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = {p[2], p[1], p[0]};
    }
  }
  const Reduced reduced = ReduceColours(pixels);
  // Example: 800x600 gives 8 + 1024 + 480000 = 481032 bytes, well under the three-byte limit of
  // 16777215.
  const std::size_t total = kHeaderBytes + kPaletteBytes + pixels.size();
  if (total > 0xFFFFFF) return 0;  // the length field has three bytes
  // Every earlier return leaves the previous bitmap_, width_ and height_ untouched.
  bitmap_.assign(total, 0);
  bitmap_[0] = kMode8Bit;
  bitmap_[1] = static_cast<std::uint8_t>(total >> 16);
  bitmap_[2] = static_cast<std::uint8_t>(total >> 8);
  bitmap_[3] = static_cast<std::uint8_t>(total);
  // The stored copy keeps width and height little-endian.
  zr::system::StoreLe16(bitmap_.data() + 4, static_cast<std::uint16_t>(width));
  zr::system::StoreLe16(bitmap_.data() + 6, static_cast<std::uint16_t>(height));
  for (std::size_t i = 0; i < 256; ++i) {
    const auto entry = PaletteEntry(reduced.table[i]);
    std::memcpy(bitmap_.data() + kHeaderBytes + 4 * i, entry.data(), 4);
  }
  std::memcpy(bitmap_.data() + kHeaderBytes + kPaletteBytes, reduced.indices.data(), reduced.indices.size());
  width_ = width;
  height_ = height;
  return 1;
}

int COsdBitmap::CopyTo(std::uint8_t* destination, std::size_t& length, int& width, int& height) const {
  if (bitmap_.empty() || !destination || length < bitmap_.size()) return 0;
  std::memcpy(destination, bitmap_.data(), bitmap_.size());
  // The copy gets big-endian width and height instead of the stored little-endian bytes. Example:
  // width 800 (0x320) is written as 0x03, 0x20.
  destination[4] = static_cast<std::uint8_t>(width_ >> 8);
  destination[5] = static_cast<std::uint8_t>(width_);
  destination[6] = static_cast<std::uint8_t>(height_ >> 8);
  destination[7] = static_cast<std::uint8_t>(height_);
  length = bitmap_.size();
  width = width_;
  height = height_;
  return 1;
}
