// The GIF reader and the frame compositor on any bytes, as the splitter drives them: describe
// (count the frames), then compose every frame from the first block; odd-sized inputs also make
// the strip of all frames.
#include <cstdlib>

#include "framecut/compose/bmp.h"
#include "framecut/errors/splitter_error.h"
#include "framecut/gif/gif.h"
#include "support/gif_builder.h"
#include "tests/fuzz/fuzz_support.h"

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() {
  using framecut::test::GifBuilder;
  std::vector<Seed> seeds;
  std::vector<std::uint8_t> noise(16 * 12);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 7 + i / 5) % 16);
  {
    GifBuilder gif(16, 12, framecut::test::Palette(16));
    gif.Control(1, 3, 10).AddImage({.width = 16, .height = 12, .indexes = noise});
    gif.Control(2, -1, 10).AddImage({.left = 4, .top = 2, .width = 8, .height = 9, .interlaced = true,
                                     .indexes = std::vector<std::uint8_t>(72, 5)});
    gif.Control(3).AddImage({.left = 10, .top = 8, .width = 8, .height = 6,
                             .local_table = framecut::test::Palette(4),
                             .indexes = std::vector<std::uint8_t>(48, 2), .block_size = 7});
    gif.Comment("seed").Trailer();
    seeds.push_back({"three-frames.gif", gif.bytes()});
  }
  {
    GifBuilder gif(40, 30, framecut::test::Palette(256), 0, "GIF87a");
    std::vector<std::uint8_t> wide(40 * 30);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint8_t>(i * 31 % 251);
    gif.AddImage({.width = 40, .height = 30, .indexes = wide, .lzw = {.min_code_size = 8, .clear_when_full = false}});
    gif.Trailer();
    seeds.push_back({"full-table.gif", gif.bytes()});
  }
  return seeds;
}
}  // namespace zr::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr::framecut;
  static zr::fuzz::MemoryFile memory;
  const auto& path = memory.Hold(data, size);
  cGIF reader;
  try {
    if (!reader.Init(path)) std::abort();  // the file is there
  } catch (const SplitterError&) {
    return 0;
  }
  try {
    reader.MoveLast();
  } catch (const SplitterError&) {
  }
  const int counted = reader.FrameIndex() + 1;
  // Composing runs the same code on a large screen as on a small one, only copying hundreds of
  // megabytes a frame: the reader sees every size, the compositor the screens up to 1 Mi pixels.
  if (static_cast<std::uint64_t>(reader.ScreenWidth()) * reader.ScreenHeight() > (1u << 20)) return 0;
  cBMP compositor;
  compositor.UseSingleColor = (size & 2) != 0;
  compositor.TransparentColor = 0x00336699;
  try {
    if (!compositor.Init(reader) || !compositor.MoveFirst()) return 0;
    int composed = 0;
    while (compositor.MoveNext()) {
      const cFrameImage frame = compositor.Image();
      if (frame.Pixels().size() != static_cast<std::size_t>(frame.Stride()) * frame.Height()) std::abort();
      ++composed;
    }
    // Every image composed from the first block was also met by the count.
    if (composed > counted) std::abort();
  } catch (const SplitterError&) {
  }
  if (size & 1) {
    try {
      const cFrameImage strip = compositor.ImageStrip((size & 4) ? "V" : "H");
      if (strip.Pixels().size() != static_cast<std::size_t>(strip.Stride()) * strip.Height()) std::abort();
    } catch (const SplitterError&) {
    }
  }
  return 0;
}
