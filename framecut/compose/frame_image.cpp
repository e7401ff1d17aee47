#include "framecut/compose/frame_image.h"

#include <span>

#include "platform/system/replace_file.h"

namespace zr::framecut {
namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

}  // namespace

int AlignRow4(int width) { return (width * 3 + 3) / 4 * 4; }

cFrameImage::cFrameImage(int width, int height, std::vector<std::uint8_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

std::uint32_t cFrameImage::PixelAt(int x, int y) const {
  const std::size_t at = static_cast<std::size_t>(y) * Stride() + static_cast<std::size_t>(x) * 3;
  return pixels_[at + 2] | (pixels_[at + 1] << 8) | (static_cast<std::uint32_t>(pixels_[at]) << 16);
}

bool cFrameImage::SaveAsBitmap(const std::filesystem::path& file, std::error_code* error) const {
  const std::uint32_t stride = static_cast<std::uint32_t>(Stride());
  const std::uint32_t image_size = stride * static_cast<std::uint32_t>(height_);
  std::vector<std::uint8_t> head;
  head.reserve(kFileHeaderSize + kInfoHeaderSize);
  // BITMAPFILEHEADER
  head.push_back('B');
  head.push_back('M');
  PutU32(head, kFileHeaderSize + kInfoHeaderSize + image_size);
  PutU32(head, 0);  // two reserved words
  PutU32(head, kFileHeaderSize + kInfoHeaderSize);
  // BITMAPINFOHEADER: rows stored bottom-up, as every reader expects of a positive height.
  PutU32(head, kInfoHeaderSize);
  PutU32(head, static_cast<std::uint32_t>(width_));
  PutU32(head, static_cast<std::uint32_t>(height_));
  PutU16(head, 1);   // planes
  PutU16(head, 24);  // bits per pixel
  PutU32(head, 0);   // BI_RGB
  PutU32(head, image_size);
  PutU32(head, 2835);  // 72 dpi in pixels per metre
  PutU32(head, 2835);
  PutU32(head, 0);  // colours used
  PutU32(head, 0);  // important colours

  // The head, then the rows bottom-up, gathered straight from the picture: one system call up to
  // 1,023 rows (a call per row made the kernel's work most of a split's time).
  std::vector<std::span<const std::uint8_t>> parts;
  parts.reserve(static_cast<std::size_t>(height_) + 1);
  parts.emplace_back(head);
  for (int y = height_ - 1; y >= 0; --y) parts.emplace_back(pixels_.data() + static_cast<std::size_t>(y) * stride, stride);
  std::error_code ignored;
  return system::WriteFileReplacing(file, parts, error ? *error : ignored);
}

}  // namespace zr::framecut
