// Frame compositor: lays each image the reader decodes over the logical screen as a viewer shows
// it (transparency, interlacing, disposal) and hands out every composed frame as a picture.
// Transparent areas show one chosen colour or a grey and white checkerboard.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "framecut/compose/frame_image.h"
#include "framecut/gif/gif.h"

namespace zr::framecut {

class cBMP {
 public:
  cBMP() = default;

  /// Background choice; set before Init.
  bool UseSingleColor = false;
  RgbColor TransparentColor = 0;

  /// Keeps `reader` (not owned) and builds the empty screen. True on success.
  bool Init(cGIF& reader);
  /// Rewinds the reader and the canvases together.
  bool MoveFirst();
  /// Reads and composes the next image; false at the end of the animation.
  bool MoveNext();
  /// The frame last composed.
  cFrameImage Image() const;
  /// All frames of the animation side by side ("H", also for any other style) or one above the
  /// other ("V"). Rewinds the reader first and leaves it at the end.
  cFrameImage ImageStrip(std::string_view style);

  bool Eof() const { return reader_ != nullptr && reader_->Eof(); }
  int ScreenWidth() const { return reader_ ? reader_->ScreenWidth() : 0; }
  int ScreenHeight() const { return reader_ ? reader_->ScreenHeight() : 0; }

  static constexpr int kCheckerLight = 255;
  static constexpr int kCheckerDark = 204;
  static constexpr int kCheckerSize = 8;

 private:
  void BuildBackground();
  void MergeCurrentImage();
  void DrawFrameRow(int canvas_row, std::size_t first_bit, int transparent);

  cGIF* reader_ = nullptr;
  int stride_ = 0;
  std::vector<std::uint8_t> background_;
  std::vector<std::uint8_t> work_;
  std::vector<std::uint8_t> output_;
};

}  // namespace zr::framecut
