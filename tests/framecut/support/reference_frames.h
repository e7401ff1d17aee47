// Frames of a GIF as outside decoders see them, for pixel-by-pixel comparison: giflib's decoding
// laid over the screen by a plain per-pixel compositor, and ffmpeg's own composed frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framecut/compose/frame_image.h"
#include "framecut/gif/gif.h"

namespace zr::framecut::test {

struct RefFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // red in the lowest byte; alpha (ffmpeg only) in the highest
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

/// giflib's images composed with the background the splitter uses: one colour, or the 8-pixel
/// white and grey checkerboard. A frame without its own graphic control block keeps the values of
/// the last one met. Empty on a decoding error (the error text in `error` when given).
std::vector<RefFrame> GiflibFrames(const std::filesystem::path& file, bool single_color,
                                   std::uint32_t color, std::string* error = nullptr);

/// ffmpeg's frames as RGBA (alpha 0 where nothing was drawn).
std::vector<RefFrame> FfmpegFrames(const std::filesystem::path& file, int width, int height,
                                   const std::filesystem::path& scratch);

/// Every frame of `file` as the compositor makes it (expectations fail when the file does not open).
std::vector<cFrameImage> ComposeAll(const std::filesystem::path& file, bool single, RgbColor colour);

/// The first pixel where `frame` differs from `reference` as "x,y ours/theirs", or empty.
/// With `opaque_only`, pixels the reference left transparent are expected to show `background`.
std::string FirstDifference(const cFrameImage& frame, const RefFrame& reference,
                            bool opaque_only = false, std::uint32_t background = 0);

}  // namespace zr::framecut::test
