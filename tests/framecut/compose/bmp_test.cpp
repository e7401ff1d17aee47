// The compositor: backgrounds, transparency, interlacing, disposal and clipping, each checked
// against giflib's decoding laid over the same background.
#include <gtest/gtest.h>

#include "framecut/compose/bmp.h"
#include "framecut/errors/splitter_error.h"
#include "support/gif_builder.h"
#include "support/reference_frames.h"

namespace zr::framecut {
namespace {

using test::ComposeAll;

using test::GifBuilder;

// Colours pack red in the low byte and blue in the high byte, so kRed is 0x0000FF; the three
// constants match entries 0, 1 and 2 of kColours.
constexpr RgbColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
// Entry 3 is a dark grey that no background equals, so a pixel drawn opaque with index 3 can be
// told apart from one left transparent.
const std::vector<test::Rgb> kColours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};

// Every composed frame equals giflib's, pixel for pixel.
void ExpectSameAsGiflib(const std::filesystem::path& file, bool single, RgbColor colour) {
  // Both sides take the same single flag and colour: with single true the given colour fills what
  // no image covers, with false a white and grey checkerboard does, as the first test's cases
  // show.
  const auto ours = ComposeAll(file, single, colour);
  std::string error;
  const auto theirs = test::GiflibFrames(file, single, colour, &error);
  // The counts are checked first, since the loop indexes theirs with ours' indexes; error carries
  // giflib's message when its frames come up short.
  ASSERT_EQ(ours.size(), theirs.size()) << error;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // An empty string means the two frames agree; otherwise the text names the first differing
    // pixel, printed with the frame number.
    EXPECT_EQ(test::FirstDifference(ours[i], theirs[i]), "") << "frame " << i;
  }
}

// Builds count pixels that all hold one palette index, e.g. Fill(400, 0) is a 20 x 20 image of
// index 0.
std::vector<std::uint8_t> Fill(int count, int index) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(count), static_cast<std::uint8_t>(index));
}

TEST(FrameCompositor, TransparentPixelsShowTheChosenBackground) {
  test::TempFolder dir("bmp-transparent");
  GifBuilder gif(20, 20, kColours);
  // Disposal 0 with transparent index 3, so the five pixels set to 3 below show the background
  // instead of the grey.
  gif.Control(0, 3);
  auto indexes = Fill(400, 0);
  // Indexes are row-major, i = y * 20 + x: 0 is (0,0), 9 is (9,0), 50 is (10,2), 210 is (10,10)
  // and 399 is (19,19), the points the cases probe.
  for (int i : {0, 9, 2 * 20 + 10, 10 * 20 + 10, 399}) indexes[static_cast<std::size_t>(i)] = 3;
  gif.AddImage({.width = 20, .height = 20, .indexes = indexes}).Trailer();
  const auto file = gif.Write(dir / "t.gif");

  // Each case composes the file with one background choice and reads one pixel; (1,0) holds opaque
  // index 0, so it shows red whatever the background.
  struct Case {
    bool single;
    RgbColor colour;
    int x, y;
    RgbColor expected;
  } cases[] = {
      {true, 0x123456, 0, 0, 0x123456}, {true, 0x123456, 10, 10, 0x123456},
      {true, 0x123456, 1, 0, kRed},     {false, 0, 0, 0, 0xFFFFFF}, {false, 0, 10, 2, 0xCCCCCC},  // top left square is white
      {false, 0, 9, 0, 0xCCCCCC},       {false, 0, 10, 10, 0xFFFFFF}, {false, 0, 19, 19, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    const auto frames = ComposeAll(file, c.single, c.colour);
    // The file has one image, so exactly one frame comes out.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].PixelAt(c.x, c.y), c.expected) << c.single << " " << c.x << "," << c.y;
  }
  ExpectSameAsGiflib(file, true, 0x123456);
  ExpectSameAsGiflib(file, false, 0);
}

TEST(FrameCompositor, ACheckerboardOfASmallScreenIsAllWhite) {
  test::TempFolder dir("bmp-small");
  GifBuilder gif(5, 5, kColours);
  // Control(0, 0) makes index 0 transparent, and every pixel is index 0, so the whole frame shows
  // the checkerboard.
  gif.Control(0, 0).AddImage({.width = 5, .height = 5, .indexes = Fill(25, 0)}).Trailer();
  const auto frames = ComposeAll(gif.Write(dir / "s.gif"), false, 0);
  ASSERT_EQ(frames.size(), 1u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(frames[0].PixelAt(x, y), 0xFFFFFFu);
  }
  // The stride is the row length in bytes rounded up to a multiple of four: 5 pixels x 3 bytes =
  // 15, padded to 16.
  EXPECT_EQ(frames[0].Stride(), 16);
  // The buffer holds stride times height bytes, 16 x 5 = 80, padding included on every row.
  EXPECT_EQ(frames[0].Pixels().size(), 16u * 5);
}

TEST(FrameCompositor, DisposalDecidesWhatTheNextImageFinds) {
  // A full red frame, then a green square with the disposal under test, then one blue pixel at
  // the far corner: the third frame shows what the square left behind.
  struct Case {
    // Disposal of the square: the expected values show 0 and 1 leaving it drawn, 2 clearing it to
    // the colour passed to ComposeAll, and 3 bringing back the red that lay under it.
    int disposal;
    RgbColor square_after;  // inside the square in the third frame
  } cases[] = {{0, kGreen}, {1, kGreen}, {2, 0x445566}, {3, kRed}};
  test::TempFolder dir("bmp-disposal");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disposal);
    GifBuilder gif(12, 12, kColours);
    // Disposal 1 on the full red frame keeps it under everything that follows.
    gif.Control(1).AddImage({.width = 12, .height = 12, .indexes = Fill(144, 0)});
    // Left 2, width 4 and top 3, height 5 cover x 2..5 and y 3..7, so (2,3) and (5,7) are opposite
    // corners and (6,7) lies just right of the square.
    gif.Control(c.disposal).AddImage({.left = 2, .top = 3, .width = 4, .height = 5, .indexes = Fill(20, 1)});
    gif.Control(1).AddImage({.left = 11, .top = 11, .width = 1, .height = 1, .indexes = {2}}).Trailer();
    const auto file = gif.Write(dir / "d.gif");
    // 0x445566 is no palette colour, so a pixel that disposal 2 cleared cannot be mistaken for one
    // still drawn.
    const auto frames = ComposeAll(file, true, 0x445566);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].PixelAt(2, 3), kGreen);  // every image shows in its own frame
    EXPECT_EQ(frames[1].PixelAt(5, 7), kGreen);
    EXPECT_EQ(frames[2].PixelAt(2, 3), c.square_after);
    EXPECT_EQ(frames[2].PixelAt(5, 7), c.square_after);
    EXPECT_EQ(frames[2].PixelAt(6, 7), kRed);  // outside the square
    // The third image's own pixel, index 2, which is blue.
    EXPECT_EQ(frames[2].PixelAt(11, 11), kBlue);
    // Both background modes are compared with giflib, so disposal 2 is also checked against the
    // checkerboard.
    ExpectSameAsGiflib(file, true, 0x445566);
    ExpectSameAsGiflib(file, false, 0);
  }
}

TEST(FrameCompositor, InterlacedRowsLandInPassOrder) {
  test::TempFolder dir("bmp-interlaced");
  // Nine rows, array row n in colour n: rows 0..8 land on image rows 0, 8, 4, 2, 6, 1, 3, 5, 7.
  std::vector<test::Rgb> palette;
  // Entry n has red 10 * n, and red sits in the low byte, so a pixel's value 10 * n says which
  // stored row it came from.
  for (int i = 0; i < 9; ++i) palette.push_back({static_cast<std::uint8_t>(10 * i), 0, 0});
  std::vector<std::uint8_t> stream;
  for (int n = 0; n < 9; ++n) {
    // Stored row n is three pixels of index n.
    for (int x = 0; x < 3; ++x) stream.push_back(static_cast<std::uint8_t>(n));
  }
  GifBuilder gif(3, 9, palette);
  // Indexes reach 8, which needs more than three bits, hence a minimum code size of 4.
  gif.AddImage({.width = 3, .height = 9, .interlaced = true, .indexes = stream, .lzw = {.min_code_size = 4}}).Trailer();
  const auto file = gif.Write(dir / "i.gif");
  const auto frames = ComposeAll(file, true, 0);
  ASSERT_EQ(frames.size(), 1u);
  // GIF interlacing stores every eighth row from 0 (0, 8), then every eighth from 4 (4), then
  // every fourth from 2 (2, 6), then every second from 1 (1, 3, 5, 7), which gives this table.
  const int landing[9] = {0, 8, 4, 2, 6, 1, 3, 5, 7};
  // Column 1 of image row landing[n] must hold the colour of stored row n.
  for (int n = 0; n < 9; ++n) EXPECT_EQ(frames[0].PixelAt(1, landing[n]), 10u * n) << n;
  ExpectSameAsGiflib(file, true, 0);

  // A bigger interlaced image placed inside the screen.
  GifBuilder big(40, 37, test::Palette(16));
  std::vector<std::uint8_t> rows;
  // (i * 7 / 5) % 16 gives 0, 1, 2, 4, 5 for i = 0..4, so neighbouring pixels and rows differ and
  // a misplaced row shows.
  for (int i = 0; i < 30 * 29; ++i) rows.push_back(static_cast<std::uint8_t>((i * 7 / 5) % 16));
  // The image spans x 5..34 and y 3..31, inside the 40 x 37 screen; the flag marks the stored rows
  // as being in pass order, so the row-major pixels go through test::Interlace first.
  big.AddImage({.left = 5, .top = 3, .width = 30, .height = 29, .interlaced = true,
                .indexes = test::Interlace(rows, 30, 29), .lzw = {.min_code_size = 4}})
      .Trailer();
  ExpectSameAsGiflib(big.Write(dir / "big.gif"), false, 0);
}

TEST(FrameCompositor, ImagesReachingPastTheScreenAreClipped) {
  test::TempFolder dir("bmp-clip");
  GifBuilder gif(6, 4, kColours);
  // A full red frame kept by disposal 1 under every image after it.
  gif.Control(1).AddImage({.width = 6, .height = 4, .indexes = Fill(24, 0)});
  // Past the right edge and the bottom; disposal 2 restores only what lies on the screen.
  gif.Control(2).AddImage({.left = 4, .top = 2, .width = 5, .height = 5, .indexes = Fill(25, 1)});
  // Wholly off the screen.
  gif.Control(2).AddImage({.left = 9, .top = 1, .width = 3, .height = 2, .indexes = Fill(6, 2)});
  // Row 9 is below a 4-row screen, so this image too draws nothing; it is the fourth and last
  // image.
  gif.Control(1).AddImage({.left = 1, .top = 9, .width = 3, .height = 2, .indexes = Fill(6, 2)}).Trailer();
  const auto file = gif.Write(dir / "c.gif");
  const auto frames = ComposeAll(file, true, 0x010203);
  // Four images make four frames, even though two of them put nothing on the screen.
  ASSERT_EQ(frames.size(), 4u);
  // The green image covers x 4..8 and y 2..6, of which only columns 4 and 5 of rows 2 and 3 lie on
  // the 6 x 4 screen.
  EXPECT_EQ(frames[1].PixelAt(5, 2), kGreen);
  EXPECT_EQ(frames[1].PixelAt(0, 3), kRed);  // the row does not run on into the next one
  EXPECT_EQ(frames[1].PixelAt(0, 2), kRed);
  // Frame 2 shows the result of disposing the green image with 2: its on-screen part went back to
  // the chosen colour 0x010203.
  EXPECT_EQ(frames[2].PixelAt(5, 3), 0x010203u);
  ExpectSameAsGiflib(file, true, 0x010203);
}

TEST(FrameCompositor, RewindingStartsFromTheEmptyScreenAgain) {
  test::TempFolder dir("bmp-rewind");
  GifBuilder gif(8, 8, kColours);
  // Index 3 is transparent and the whole first image is index 3, so frame 0 shows only the
  // background.
  gif.Control(0, 3).AddImage({.width = 8, .height = 8, .indexes = Fill(64, 3)});
  // No control block here, so this image goes on using the one before; its pixel at offset (1,1),
  // screen (2,2), is index 3.
  gif.AddImage({.left = 1, .top = 1, .width = 2, .height = 2, .indexes = {0, 1, 2, 3}});
  // Control(0) names no transparent index, so index 3 at offset (1,1), screen (5,5), draws the
  // grey 0x090909.
  gif.Control(0).AddImage({.left = 4, .top = 4, .width = 2, .height = 2, .indexes = {0, 1, 2, 3}}).Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "r.gif")));
  cBMP bmp;
  ASSERT_TRUE(bmp.Init(reader));
  std::vector<cFrameImage> first, second;
  while (bmp.MoveNext()) first.push_back(bmp.Image());
  EXPECT_TRUE(bmp.Eof());
  // After MoveFirst the same walk must give identical frames, so nothing of the last composed
  // screen may carry into the new first frame.
  ASSERT_TRUE(bmp.MoveFirst());
  while (bmp.MoveNext()) second.push_back(bmp.Image());
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(first[i].Pixels(), second[i].Pixels()) << i;
  // The second image keeps the first one's transparency: its index 3 leaves the screen alone.
  EXPECT_EQ(first[1].PixelAt(2, 2), 0xFFFFFFu);
  EXPECT_EQ(first[2].PixelAt(5, 5), 0x090909u);
}

TEST(FrameCompositor, StripsAllFramesSideBySideOrStacked) {
  test::TempFolder dir("bmp-strip");
  GifBuilder gif(3, 2, kColours);
  // Three opaque frames filled with indexes 0, 1 and 2: red, green, blue.
  for (int i = 0; i < 3; ++i) gif.AddImage({.width = 3, .height = 2, .indexes = Fill(6, i)});
  gif.Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "s.gif")));
  cBMP bmp;
  ASSERT_TRUE(bmp.Init(reader));
  const RgbColor colours[] = {kRed, kGreen, kBlue};
  // Both "H" and "x" must give frames side by side, 3 x 3 = 9 wide and 2 high.
  for (const char* style : {"H", "x"}) {
    const cFrameImage strip = bmp.ImageStrip(style);
    ASSERT_EQ(strip.Width(), 9);
    ASSERT_EQ(strip.Height(), 2);
    // Frame f takes columns 3f to 3f + 2; its bottom right pixel (3f + 2, 1) carries its colour.
    for (int f = 0; f < 3; ++f) EXPECT_EQ(strip.PixelAt(f * 3 + 2, 1), colours[f]);
  }
  const cFrameImage strip = bmp.ImageStrip("V");
  ASSERT_EQ(strip.Width(), 3);
  ASSERT_EQ(strip.Height(), 6);
  // Stacked, frame f takes rows 2f and 2f + 1.
  for (int f = 0; f < 3; ++f) EXPECT_EQ(strip.PixelAt(2, f * 2 + 1), colours[f]);
}

TEST(FrameCompositor, AZeroWidthScreenMakesAnEmptyStrip) {
  test::TempFolder dir("bmp-strip-empty");
  for (const char* style : {"H", "V"}) {
    SCOPED_TRACE(style);
    GifBuilder gif(0, 2, kColours);
    // Each frame is a 1 x 1 image whose data is code 1, a pixel of index 1, then code 5, the end
    // code for minimum code size 2, both three bits wide.
    for (int i = 0; i < 3; ++i) gif.AddImageData(0, 0, 1, 1, 2, test::PackCodes({{1, 3}, {5, 3}}));
    gif.Trailer();
    cGIF reader;
    ASSERT_TRUE(reader.Init(gif.Write(dir / "empty.gif")));
    cBMP compositor;
    ASSERT_TRUE(compositor.Init(reader));
    const cFrameImage strip = compositor.ImageStrip(style);
    EXPECT_EQ(strip.Width(), 0);
    // Three frames of 2 rows stack to 6; side by side the height stays the screen's 2.
    EXPECT_EQ(strip.Height(), style[0] == 'V' ? 6 : 2);
    // A zero width leaves zero bytes in every row, whatever the height.
    EXPECT_TRUE(strip.Pixels().empty());
  }
}

TEST(FrameCompositor, ErrorsNameTheCompositorFirst) {
  test::TempFolder dir("bmp-error");
  GifBuilder gif(4, 4, kColours);
  // A byte that starts no block the reader knows, where the first block should stand; the catch
  // below expects kErrUnexpectedBlock.
  gif.Raw({0x77});
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "e.gif")));
  cBMP bmp;
  ASSERT_TRUE(bmp.Init(reader));
  try {
    bmp.MoveNext();
    FAIL() << "no error";
  } catch (const SplitterError& error) {
    EXPECT_EQ(error.Number(), kErrUnexpectedBlock);
    // The source lists procedures outermost first, one per line: cBMP's MoveNext opens it and
    // cGIF's follows on a later line.
    EXPECT_EQ(error.Source().rfind("cBMP.MoveNext(", 0), 0u) << error.Source();
    EXPECT_NE(error.Source().find("\ncGIF.MoveNext("), std::string::npos) << error.Source();
  }
  // After the failed MoveNext the compositor reports Eof.
  EXPECT_TRUE(bmp.Eof());
}

TEST(FrameCompositor, AStripOverThePixelLimitIsRefusedWithoutOverflow) {
  struct Case {
    const char* name;
    // For the second case: 715,833,344 pixels x 3 bytes = 2,147,500,032, just past the largest
    // int, 2,147,483,647.
    int screen_width, screen_height, frames;
    const char* style;
  } cases[] = {
      // 17 frames of 4 Mi pixels: the 17th would take the strip past 64 Mi pixels.
      {"frames whose pixels add up past the limit", 2048, 2048, 17, "H"},
      // A zero-height screen holds no pixels, but 43,691 frames side by side make a row of
      // 715,833,344 pixels, whose byte length does not fit an int.
      {"a row too long for its byte length", 16384, 0, 43691, "H"},
  };
  test::TempFolder dir("bmp-strip-limit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifBuilder gif(c.screen_width, c.screen_height, kColours);
    for (int i = 0; i < c.frames; ++i) gif.AddImageData(0, 0, 1, 1, 2, test::PackCodes({{1, 3}, {5, 3}}));
    gif.Trailer();
    cGIF reader;
    ASSERT_TRUE(reader.Init(gif.Write(dir / "strip.gif")));
    cBMP compositor;
    ASSERT_TRUE(compositor.Init(reader));
    try {
      // Any strip returned is a failure, whatever its size; the refusal must come as a
      // SplitterError.
      const cFrameImage strip = compositor.ImageStrip(c.style);
      ADD_FAILURE() << "a strip of " << strip.Width() << " x " << strip.Height() << " was made";
    } catch (const SplitterError& error) {
      EXPECT_EQ(error.Number(), kErrImageTooLarge);
      // The source opens with the name of the property getter, marked [get].
      EXPECT_EQ(error.Source().rfind("cBMP.ImageStrip [get](", 0), 0u) << error.Source();
    }
  }
}

}  // namespace
}  // namespace zr::framecut
