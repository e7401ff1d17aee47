// One picture loaded from a file, from memory or from an image, drawn stretched into a rectangle.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <filesystem>
#include <span>

class QPainter;

class CPicture {
 public:
  CPicture() = default;
  virtual ~CPicture();

  /// Reads the whole file and decodes it; 0 (and empty) when it cannot be read or decoded.
  int LoadFile(const std::filesystem::path& path);
  /// Decodes the bytes (any format Qt reads: JPEG, BMP, PNG, GIF ...); 1 when that worked.
  int LoadFromMemory(std::span<const std::uint8_t> bytes);
  void Release();
  /// Draws the whole picture stretched into the rectangle; true when drawn.
  bool Render(QPainter& painter, int x, int y, int width, int height) const;
  /// Render into (left, top, right - left, bottom - top).
  bool RenderRect(QPainter& painter, int left, int top, int right, int bottom) const;
  /// The picture's size in pixels, (0, 0) when empty.
  QSize GetSizePixels() const;
  bool IsLoaded() const { return !image_.isNull(); }
  /// Holds a copy of `bitmap` at the display's depth (no alpha); 1 on success.
  int FromBitmap(const QImage& bitmap);
  /// Forgets the held picture. Pictures are shared values here, so this is Release by another name.
  void Detach();
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};
