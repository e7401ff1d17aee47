/*
 * Gives reference pixels to compare the splitter's composed frames against. GiflibFrames lets
 * giflib decode every image, then lays the images over a checkerboard or single-colour screen with
 * its own per-pixel rules for transparency and disposal. FfmpegFrames has ffmpeg write raw RGBA
 * frames to a scratch file and slices that file into frames. FirstDifference compares a frame from
 * ComposeAll, which runs the cGIF reader through cBMP, with one reference frame and reports the
 * first pixel that differs.
 */
#include "support/reference_frames.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "framecut/compose/bmp.h"
#include "framecut/gif/gif.h"
#include "support/gif_builder.h"

namespace zr::framecut::test {
namespace {

// The squares are 8 pixels wide, white where x / 8 + y / 8 is even: (9, 0) gives 1, so that pixel
// is grey.
std::uint32_t Checker(int x, int y) {
  return ((x / 8) + (y / 8)) % 2 == 0 ? 0xFFFFFFu : 0xCCCCCCu;
}

// A unique_ptr deleter, so the giflib handle is closed on every return path.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};

}  // namespace

std::vector<RefFrame> GiflibFrames(const std::filesystem::path& file, bool single_color,
                                   std::uint32_t color, std::string* error) {
  int code = 0;
  // On failure giflib returns null and leaves the error code in code.
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(file.c_str(), &code));
  if (!gif) {
    if (error) *error = GifErrorString(code);
    return {};
  }
  // DGifSlurp decodes all images into SavedImages at once.
  if (DGifSlurp(gif.get()) != GIF_OK) {
    if (error) *error = GifErrorString(gif->Error);
    return {};
  }
  const int width = gif->SWidth;
  const int height = gif->SHeight;
  std::vector<std::uint32_t> background(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) background[y * width + x] = single_color ? color : Checker(x, y);
  }
  // work is the canvas the next image is drawn over, and each frame starts as a copy of it.
  std::vector<std::uint32_t> work = background;
  // The starting values mean no disposal and no transparency, so images that come before any
  // control block draw every pixel.
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  std::vector<RefFrame> frames;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == GRAPHICS_EXT_FUNC_CODE) DGifExtensionToGCB(block.ByteCount, block.Bytes, &control);
    }
    // A local colour map takes precedence over the global one; with no map, or with an index past
    // the end of the map, the pixel becomes black (0).
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    std::vector<std::uint32_t> out = work;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x;
        const int sy = d.Top + y;
        // Pixels beyond the logical screen are dropped.
        if (sx >= width || sy >= height) continue;
        const int index = image.RasterBits[y * d.Width + x];
        // Transparent pixels keep whatever work already shows.
        if (index == control.TransparentColor) continue;
        std::uint32_t rgb = 0;
        if (map && index < map->ColorCount) {
          const GifColorType& c = map->Colors[index];
          rgb = c.Red | (c.Green << 8) | (static_cast<std::uint32_t>(c.Blue) << 16);
        }
        out[sy * width + sx] = rgb;
      }
    }
    // Background disposal restores only this image's rectangle, clipped to the screen, to the
    // chosen background rather than to a colour from the file. Previous disposal leaves work as it
    // was before this image. Any other mode lets the next image build on this frame.
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = d.Top; y < d.Top + d.Height && y < height; ++y) {
        for (int x = d.Left; x < d.Left + d.Width && x < width; ++x) work[y * width + x] = background[y * width + x];
      }
    } else if (control.DisposalMode != DISPOSE_PREVIOUS) {
      work = out;
    }
    frames.push_back(RefFrame{width, height, std::move(out)});
  }
  return frames;
}

std::vector<RefFrame> FfmpegFrames(const std::filesystem::path& file, int width, int height,
                                   const std::filesystem::path& scratch) {
  const std::filesystem::path raw = scratch / "ffmpeg-frames.rgba";
  // Paths are single-quoted for the shell; passthrough keeps one output frame per decoded frame,
  // so frames are not duplicated or dropped to fit a frame rate.
  if (!RunFfmpeg("-i '" + file.string() + "' -fps_mode passthrough -f rawvideo -pix_fmt rgba '" +
                 raw.string() + "'")) {
    return {};
  }
  std::ifstream in(raw, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The caller's width and height must match ffmpeg's output size; a trailing partial frame is
  // ignored.
  const std::size_t frame_size = static_cast<std::size_t>(width) * height * 4;
  std::vector<RefFrame> frames;
  for (std::size_t at = 0; at + frame_size <= bytes.size(); at += frame_size) {
    RefFrame frame{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (std::size_t p = 0; p < frame.rgb.size(); ++p) {
      const auto* px = reinterpret_cast<const std::uint8_t*>(bytes.data() + at + p * 4);
      // The bytes r, g, b and a become one word with red in the lowest byte and alpha in the
      // highest.
      frame.rgb[p] = px[0] | (px[1] << 8) | (px[2] << 16) | (static_cast<std::uint32_t>(px[3]) << 24);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::string FirstDifference(const cFrameImage& frame, const RefFrame& reference, bool opaque_only,
                            std::uint32_t background) {
  // A size mismatch is reported as "size" before any pixel is read.
  if (frame.Width() != reference.width || frame.Height() != reference.height) return "size";
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      std::uint32_t theirs = reference.At(x, y);
      if (opaque_only) {
        // Alpha 0 means ffmpeg drew nothing there, so the expected value is background; otherwise
        // the alpha byte is stripped.
        theirs = (theirs >> 24) == 0 ? background : (theirs & 0xFFFFFF);
      }
      const std::uint32_t ours = frame.PixelAt(x, y);
      if (ours != theirs) {
        char text[64];
        // For example "3,0 FFFFFF/CCCCCC", with our value first.
        std::snprintf(text, sizeof text, "%d,%d %06X/%06X", x, y, ours, theirs);
        return text;
      }
    }
  }
  return {};
}

std::vector<cFrameImage> ComposeAll(const std::filesystem::path& file, bool single, RgbColor colour) {
  cGIF reader;
  // EXPECT_TRUE records a failure without stopping, so the steps below still run.
  EXPECT_TRUE(reader.Init(file));
  cBMP bmp;
  bmp.UseSingleColor = single;
  bmp.TransparentColor = colour;
  EXPECT_TRUE(bmp.Init(reader));
  std::vector<cFrameImage> frames;
  while (bmp.MoveNext()) frames.push_back(bmp.Image());
  return frames;
}

}  // namespace zr::framecut::test
