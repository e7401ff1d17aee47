// A picture in the decoder card's OSD bitmap format: a mode byte (0x3E, 8-bit indices), the total
// length (3 bytes, big-endian), width and height, a 256-entry palette of (255, Y, Cb, Cr) and one
// palette index per pixel, top row first. The picture is rendered at the OSD's size and reduced
// to 256 colours by popularity.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "player/playback/picture.h"

class COsdBitmap {
 public:
  static constexpr std::uint8_t kMode8Bit = 0x3E;
  static constexpr std::size_t kHeaderBytes = 8;
  static constexpr std::size_t kPaletteBytes = 1024;

  /// One colour-table entry of the reduced picture.
  struct Rgb {
    std::uint8_t blue = 0, green = 0, red = 0;
    bool operator==(const Rgb&) const = default;
  };
  /// A picture reduced to 256 colours: the table and one index per pixel, top row first.
  struct Reduced {
    std::array<Rgb, 256> table{};
    std::vector<std::uint8_t> indices;
  };

  COsdBitmap() = default;
  virtual ~COsdBitmap() = default;

  /// Renders the picture stretched to width x height (its own size when either is 0 or less)
  /// and converts it; 1 on success.
  int Build(const CPicture& picture, int width, int height);
  /// Converts an image already at its final size; 1 on success.
  int BuildFromImage(const QImage& image);
  /// The total length in bytes, 0 when empty.
  std::size_t GetLength() const { return bitmap_.size(); }
  /// Copies the bitmap with width and height turned big-endian; 0 when empty or when `length`
  /// is smaller than the total. Sets `length` to the total and gives width and height.
  int CopyTo(std::uint8_t* destination, std::size_t& length, int& width, int& height) const;
  const std::vector<std::uint8_t>& Bytes() const { return bitmap_; }

  /// The popularity reduction of 24-bit pixels (blue, green, red per pixel, rows top first).
  static Reduced ReduceColours(std::span<const Rgb> pixels);
  /// One colour-table entry as the OSD's palette entry: 255, Y, Cb, Cr (BT.601, studio range).
  static std::array<std::uint8_t, 4> PaletteEntry(const Rgb& colour);

 private:
  std::vector<std::uint8_t> bitmap_;
  int width_ = 0, height_ = 0;
};
