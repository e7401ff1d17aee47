#include "framecut/compose/bmp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framecut/errors/splitter_error.h"

namespace zr::framecut {
namespace {

struct Pass {
  int first;
  int step;
};
constexpr Pass kInterlacedPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
constexpr Pass kProgressivePass[] = {{0, 1}};

}  // namespace

bool cBMP::Init(cGIF& reader) {
  try {
    // The reader refuses such screens; the canvases are sized here, so the bound is kept here too.
    if (!WithinGifLimits(reader.ScreenWidth(), reader.ScreenHeight())) {
      Fail(kErrImageTooLarge, "Gif逻辑屏幕过大");
    }
    reader_ = &reader;
    stride_ = AlignRow4(reader.ScreenWidth());
    BuildBackground();
    return true;
  } catch (...) {
    RaiseWithSource("cBMP", "Init");
  }
}

void cBMP::BuildBackground() {
  const int width = ScreenWidth();
  const int height = ScreenHeight();
  const std::size_t size = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height);
  work_.assign(size, 0);
  // One row of each kind is built, then copied to every row of its kind.
  auto fill_row = [&](std::vector<std::uint8_t>& row, int y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t b, g, r;
      if (UseSingleColor) {
        b = BlueOf(TransparentColor);
        g = GreenOf(TransparentColor);
        r = RedOf(TransparentColor);
      } else {
        const bool light = ((x / kCheckerSize) + (y / kCheckerSize)) % 2 == 0;
        b = g = r = static_cast<std::uint8_t>(light ? kCheckerLight : kCheckerDark);
      }
      row[static_cast<std::size_t>(x) * 3] = b;
      row[static_cast<std::size_t>(x) * 3 + 1] = g;
      row[static_cast<std::size_t>(x) * 3 + 2] = r;
    }
  };
  std::vector<std::uint8_t> even_row(static_cast<std::size_t>(stride_), 0);
  std::vector<std::uint8_t> odd_row(static_cast<std::size_t>(stride_), 0);
  fill_row(even_row, 0);
  fill_row(odd_row, kCheckerSize);
  for (int y = 0; y < height; ++y) {
    const auto& row = (UseSingleColor || (y / kCheckerSize) % 2 == 0) ? even_row : odd_row;
    std::copy(row.begin(), row.end(), work_.begin() + static_cast<std::ptrdiff_t>(y) * stride_);
  }
  background_ = work_;
  output_ = work_;
}

bool cBMP::MoveFirst() {
  if (reader_ == nullptr || !reader_->MoveFirst()) return false;
  work_ = background_;
  output_ = background_;
  return true;
}

bool cBMP::MoveNext() {
  if (reader_ == nullptr) return false;
  try {
    if (!reader_->MoveNext()) return false;
    MergeCurrentImage();
    return true;
  } catch (...) {
    RaiseWithSource("cBMP", "MoveNext");
  }
}

void cBMP::DrawFrameRow(int canvas_row, std::size_t first_bit, int transparent) {
  const int screen_width = ScreenWidth();
  const int left = reader_->ImageLeft();
  // Rows below the screen are dropped; a row is cut at the screen's right edge rather than run
  // on into the next canvas row.
  if (canvas_row >= ScreenHeight() || left >= screen_width) return;
  const int count = std::min(reader_->ImageWidth(), screen_width - left);
  const auto& bits = reader_->Bits();
  const auto& lut = reader_->Lut();
  std::uint8_t* pixel = output_.data() + static_cast<std::size_t>(canvas_row) * stride_ +
                        static_cast<std::size_t>(left) * 3;
  const std::uint8_t* index = bits.data() + first_bit;
  for (int i = 0; i < count; ++i, pixel += 3) {
    const int colour = index[i];
    if (colour == transparent) continue;
    pixel[0] = lut[colour * 3 + 2];
    pixel[1] = lut[colour * 3 + 1];
    pixel[2] = lut[colour * 3];
  }
}

void cBMP::MergeCurrentImage() {
  output_ = work_;
  const cGIF& gif = *reader_;
  const int width = gif.ImageWidth();
  const int height = gif.ImageHeight();
  const int top = gif.ImageTop();
  const int transparent = gif.IsTransparent() ? gif.TransparentIndex() : -1;
  const std::span<const Pass> passes =
      gif.IsInterlaced() ? std::span<const Pass>(kInterlacedPasses) : std::span<const Pass>(kProgressivePass);
  std::size_t n = 0;
  for (const Pass& pass : passes) {
    for (int d = pass.first; d < height; d += pass.step, ++n) {
      DrawFrameRow(top + d, n * static_cast<std::size_t>(width), transparent);
    }
  }

  switch (gif.DisposalMethod()) {
    case 2: {
      const int left = gif.ImageLeft();
      if (left >= ScreenWidth()) break;
      const std::size_t begin = static_cast<std::size_t>(left) * 3;
      const std::size_t length = static_cast<std::size_t>(std::min(width, ScreenWidth() - left)) * 3;
      for (int y = top; y < top + height && y < ScreenHeight(); ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * stride_ + begin;
        std::memcpy(work_.data() + at, background_.data() + at, length);
      }
      break;
    }
    case 3:
      break;  // the next image finds the screen as this one found it
    default:
      work_ = output_;
      break;
  }
}

cFrameImage cBMP::Image() const {
  try {
    return cFrameImage(ScreenWidth(), ScreenHeight(), output_);
  } catch (...) {
    RaiseWithSource("cBMP", "Image [get]");
  }
}

cFrameImage cBMP::ImageStrip(std::string_view style) {
  try {
    const bool vertical = style == "V";
    const std::uint64_t width = static_cast<std::uint64_t>(ScreenWidth());
    const std::uint64_t height = static_cast<std::uint64_t>(ScreenHeight());
    const std::uint64_t frame_pixels = width * height;
    // The strip is one picture: it is held to the pixel limit of one frame, checked before each
    // frame is kept, so neither the frames kept nor the strip can outgrow it.
    const auto too_large = [] { Fail(kErrImageTooLarge, "图像条过大: 最多67108864像素"); };
    std::vector<cFrameImage> frames;
    if (MoveFirst()) {
      while (MoveNext()) {
        if (frame_pixels * (frames.size() + 1) > kMaxGifPixels) too_large();
        frames.push_back(Image());
      }
    }
    const std::uint64_t count = frames.size();
    const std::uint64_t strip_width = vertical ? width : width * count;
    const std::uint64_t strip_height = vertical ? height * count : height;
    if (strip_width > static_cast<std::uint64_t>(INT32_MAX) / 3 ||
        strip_height > static_cast<std::uint64_t>(INT32_MAX)) {
      too_large();  // only a zero-sized side lets a strip of this many frames through the check above
    }
    const std::size_t strip_stride = static_cast<std::size_t>(AlignRow4(static_cast<int>(strip_width)));
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> pixels(strip_stride * static_cast<std::size_t>(strip_height), 0);
    // A zero-width screen has frames without pixels: nothing to copy (and no buffer to copy from).
    for (std::size_t f = 0; row_bytes != 0 && f < frames.size(); ++f) {
      const auto& source = frames[f].Pixels();
      for (std::size_t y = 0; y < height; ++y) {
        const std::size_t to_row = vertical ? f * height + y : y;
        const std::size_t to_column = vertical ? 0 : f * row_bytes;
        std::memcpy(pixels.data() + to_row * strip_stride + to_column,
                    source.data() + y * static_cast<std::size_t>(stride_), row_bytes);
      }
    }
    return cFrameImage(static_cast<int>(strip_width), static_cast<int>(strip_height), std::move(pixels));
  } catch (...) {
    RaiseWithSource("cBMP", "ImageStrip [get]");
  }
}

}  // namespace zr::framecut
