// One composed frame: a 24-bit picture, top row first, pixels as blue, green, red, each row padded
// to a multiple of 4 bytes. Saved as an uncompressed Windows bitmap file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zr::framecut {

/// 3 x `width` rounded up to a multiple of 4: the byte length of one 24-bit bitmap row.
int AlignRow4(int width);

class cFrameImage {
 public:
  cFrameImage() = default;
  cFrameImage(int width, int height, std::vector<std::uint8_t> pixels);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return AlignRow4(width_); }
  /// Stride x Height bytes, top row first.
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

  /// Blue, green and red of the pixel at (x, y) as an RGB number (red in the lowest byte).
  std::uint32_t PixelAt(int x, int y) const;

  /// Writes the picture as a 24-bit uncompressed bitmap file, replacing a file of that name.
  /// Returns false when the file cannot be written (`error`, when given, says why); no part of
  /// it is then left, and an older file of that name is kept.
  bool SaveAsBitmap(const std::filesystem::path& file, std::error_code* error = nullptr) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace zr::framecut
