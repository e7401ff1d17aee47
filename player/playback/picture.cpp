/*
 * Holds one decoded picture as a QImage and draws it scaled into a rectangle. Every load releases
 * the old picture first, so a failed load leaves the object empty.
 */
#include "player/playback/picture.h"

#include <QPainter>
#include <fstream>
#include <iterator>
#include <vector>

CPicture::~CPicture() = default;

int CPicture::LoadFile(const std::filesystem::path& path) {
  Release();
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Only a stream error aborts; reaching the end of the file is the normal stop.
  if (file.bad()) return 0;
  return LoadFromMemory(bytes);
}

int CPicture::LoadFromMemory(std::span<const std::uint8_t> bytes) {
  Release();
  if (bytes.empty()) return 0;
  QImage image;
  // The format is detected from the data itself, not from the file name.
  if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return 0;
  image_ = std::move(image);
  return 1;
}

void CPicture::Release() { image_ = QImage(); }

bool CPicture::Render(QPainter& painter, int x, int y, int width, int height) const {
  if (image_.isNull() || !painter.isActive()) return false;
  // Save and restore keep the smoothing hint from staying set on the caller's painter.
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRect(x, y, width, height), image_);
  painter.restore();
  return true;
}

bool CPicture::RenderRect(QPainter& painter, int left, int top, int right, int bottom) const {
  // Right and bottom are exclusive edges: (0, 0, 800, 600) draws an 800x600 area.
  return Render(painter, left, top, right - left, bottom - top);
}

QSize CPicture::GetSizePixels() const { return image_.isNull() ? QSize(0, 0) : image_.size(); }

int CPicture::FromBitmap(const QImage& bitmap) {
  Release();
  if (bitmap.isNull()) return 0;
  image_ = bitmap.convertToFormat(QImage::Format_RGB32);
  return image_.isNull() ? 0 : 1;
}

void CPicture::Detach() { image_ = QImage(); }
