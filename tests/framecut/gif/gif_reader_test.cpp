// The reader and its LZW decoder on GIFs built byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "framecut/errors/splitter_error.h"
#include "framecut/gif/gif.h"
#include "support/gif_builder.h"
#include "support/reference_frames.h"

namespace zr::framecut {
namespace {

using test::Bytes;
using test::GifBuilder;
using test::LzwOptions;

// Random indexes below colours; the fixed seed makes every run build the same image.
std::vector<std::uint8_t> Noise(std::size_t count, int colours, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out(count);
  for (auto& v : out) v = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colours));
  return out;
}

// Runs of a few colours with noise between them: long strings and many table entries.
std::vector<std::uint8_t> Runs(std::size_t count, int colours, unsigned seed) {
  // Each run is 1 to 40 pixels long, and the last one is cut short at count.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out;
  while (out.size() < count) {
    const auto colour = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colours));
    const std::size_t length = 1 + random() % 40;
    for (std::size_t i = 0; i < length && out.size() < count; ++i) out.push_back(colour);
  }
  return out;
}

// Bits holds more than width x height entries (3 x 2 gives 7 below), so only the first width x
// height are compared.
std::vector<std::uint8_t> Pixels(const cGIF& gif) {
  const auto& bits = gif.Bits();
  const std::size_t n = static_cast<std::size_t>(gif.ImageWidth()) * gif.ImageHeight();
  return std::vector<std::uint8_t>(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(n));
}

// The error a call raises, for checks on its number, description and source.
template <class F>
SplitterError ErrorOf(F&& call) {
  // Returns a copy of the thrown error; when nothing is thrown it records a failure and returns an
  // empty error, so the caller's checks fail instead of crashing.
  try {
    call();
  } catch (const SplitterError& error) {
    return error;
  }
  ADD_FAILURE() << "no error raised";
  return SplitterError(0, "");
}

TEST(GifBitField, ShiftsTheMaskedBitsDown) {
  struct Case {
    int value, mask, expected;
  } cases[] = {{0xF7, 0x80, 1}, {0x77, 0x80, 0}, {0xF7, 0x07, 7}, {0x0D, 0x1C, 3},
               {0xFF, 0x1C, 7}, {0xFF, 0, 0},    {0xFF, -4, 0},   {0x40, 0x40, 1}};
  // The masked bits are shifted down to bit 0: 0x0D & 0x1C = 0x0C, shifted right by 2 gives 3; a
  // zero or negative mask gives 0.
  for (const auto& c : cases) {
    EXPECT_EQ(GetBitField(c.value, c.mask), c.expected) << c.value << " & " << c.mask;
  }
}

TEST(GifReader, ReadsHeaderDescriptorAndControlValues) {
  test::TempFolder dir("reader-properties");
  auto table = test::Palette(4);
  // The fourth argument, 2, comes back as BackgroundIndex.
  GifBuilder gif(7, 5, table, 2);
  gif.AddImage({.width = 1, .height = 1, .indexes = {0}});
  // Disposal 2, transparent index 3, delay 150 and the user-input flag, all read back for the
  // second image.
  gif.Control(2, 3, 150, true);
  GifBuilder::Image image{.left = 1, .top = 2, .width = 3, .height = 2, .interlaced = true};
  image.local_table = {{10, 20, 30}, {40, 50, 60}};
  image.indexes = {0, 1, 1, 0, 0, 1};
  gif.AddImage(image).Trailer();

  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "p.gif")));
  EXPECT_EQ(reader.SigVersion(), "GIF89a");
  EXPECT_EQ(reader.ScreenWidth(), 7);
  EXPECT_EQ(reader.ScreenHeight(), 5);
  EXPECT_TRUE(reader.HasGlobalLut());
  EXPECT_EQ(reader.GlobalLutSize(), 4);
  EXPECT_EQ(reader.BackgroundIndex(), 2);
  // Before the first MoveNext no image is current.
  EXPECT_EQ(reader.FrameIndex(), -1);
  EXPECT_FALSE(reader.Eof());

  ASSERT_TRUE(reader.MoveNext());
  EXPECT_FALSE(reader.IsTransparent());
  // ImageLut holds r, g, b triples, so entry 2's red sits at 6.
  EXPECT_EQ(reader.ImageLut()[6], table[2].r);  // the global table
  ASSERT_TRUE(reader.MoveNext());
  EXPECT_EQ(reader.FrameIndex(), 1);
  EXPECT_EQ(reader.ImageLeft(), 1);
  EXPECT_EQ(reader.ImageTop(), 2);
  EXPECT_EQ(reader.ImageWidth(), 3);
  EXPECT_EQ(reader.ImageHeight(), 2);
  EXPECT_TRUE(reader.HasLocalLut());
  EXPECT_TRUE(reader.IsInterlaced());
  EXPECT_EQ(reader.LocalLutSize(), 2);
  EXPECT_EQ(reader.DisposalMethod(), 2);
  EXPECT_TRUE(reader.IsTransparent());
  EXPECT_TRUE(reader.UserInput());
  EXPECT_EQ(reader.TransparentIndex(), 3);
  EXPECT_EQ(reader.DelayTime(), 150);
  // The local table replaces the first entries only; the rest keep those of the image before.
  EXPECT_EQ(reader.ImageLut()[3], 40);
  EXPECT_EQ(reader.ImageLut()[6], table[2].r);
  // The background colour is entry 2 of the global table, even while a local table is in force.
  EXPECT_EQ(reader.BackgroundColor(), MakeRgb(table[2].r, table[2].g, table[2].b));
  EXPECT_EQ(reader.TransparentColor(), MakeRgb(table[3].r, table[3].g, table[3].b));
  EXPECT_EQ(reader.ImageBits().size(), 7u);  // width x height and the spare entry
  EXPECT_EQ(Pixels(reader), image.indexes);

  EXPECT_FALSE(reader.MoveNext());
  EXPECT_TRUE(reader.Eof());
  EXPECT_FALSE(reader.MoveNext());
}

// Each case is one image whose indexes must come back exactly, and be what giflib reads too.
struct DecodeCase {
  const char* name;
  int width, height;
  int colours;
  // Encoder options for the stream under test.
  LzwOptions lzw;
  // Bytes per data sub-block; 1 and 3 make most codes straddle a sub-block boundary.
  int block_size;
  // Noise or Runs, called with the pixel count, the colour count and a seed.
  std::vector<std::uint8_t> (*pixels)(std::size_t, int, unsigned);
};

TEST(GifReader, DecodesStreamsAsGiflibDoes) {
  const DecodeCase cases[] = {
      {"codes split across one-byte sub-blocks", 31, 17, 4, {}, 1, Noise},
      {"codes split across three-byte sub-blocks", 40, 30, 16, {.min_code_size = 4}, 3, Runs},
      {"clear code when the table is full", 200, 150, 4, {}, 255, Noise},
      {"full table kept without a clear code", 200, 150, 4, {.clear_when_full = false}, 255, Noise},
      {"full table without clear, long runs", 256, 200, 8,
       {.min_code_size = 3, .clear_when_full = false}, 200, Runs},
      {"eight-bit codes", 64, 64, 256, {.min_code_size = 8}, 255, Noise},
      {"two colours with the smallest code size", 50, 9, 2, {}, 255, Runs},
      {"no end code", 20, 20, 4, {.end_code = false}, 255, Runs},
  };
  test::TempFolder dir("reader-decode");
  // Each case gets its own seed, so the images differ between cases yet repeat from run to run.
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto indexes = c.pixels(static_cast<std::size_t>(c.width) * c.height, c.colours, seed++);
    GifBuilder gif(c.width, c.height, test::Palette(c.colours));
    GifBuilder::Image image{.width = c.width, .height = c.height, .indexes = indexes,
                            .lzw = c.lzw, .block_size = c.block_size};
    gif.AddImage(image).Trailer();
    const auto file = gif.Write(dir / "d.gif");

    cGIF reader;
    ASSERT_TRUE(reader.Init(file));
    ASSERT_TRUE(reader.MoveNext());
    EXPECT_EQ(Pixels(reader), indexes);
    EXPECT_FALSE(reader.MoveNext());  // the walk finds the trailer right after the image data

    std::string error;
    // giflib gives RGB, so each index is mapped through the same palette before comparing.
    const auto theirs = test::GiflibFrames(file, true, 0, &error);
    ASSERT_EQ(theirs.size(), 1u) << error;
    const auto palette = test::Palette(c.colours);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      const auto& colour = palette[indexes[i]];
      ASSERT_EQ(theirs[0].rgb[i], MakeRgb(colour.r, colour.g, colour.b)) << "pixel " << i;
    }
  }
}

TEST(GifReader, DecodesAStreamWithoutALeadingClearCode) {
  test::TempFolder dir("reader-noclear");
  const auto indexes = Runs(30 * 10, 4, 9);
  GifBuilder gif(30, 10, test::Palette(4));
  // The stream opens straight with a pixel code, so the decoder must start with a fresh table
  // without seeing a clear code.
  gif.AddImage({.width = 30, .height = 10, .indexes = indexes, .lzw = {.leading_clear = false}}).Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "n.gif")));
  ASSERT_TRUE(reader.MoveNext());
  EXPECT_EQ(Pixels(reader), indexes);
}

TEST(GifReader, AClearCodeRightAfterAClearCodeIsNoPixel) {
  test::TempFolder dir("reader-doubleclear");
  GifBuilder gif(3, 1, test::Palette(4));
  // Codes are (value, bit width); with minimum code size 2, clear is 4 and end is 5: clear, clear,
  // 1, 2, clear, 3, end must give just the pixels 1, 2, 3.
  gif.AddImageData(0, 0, 3, 1, 2, test::PackCodes({{4, 3}, {4, 3}, {1, 3}, {2, 3}, {4, 3}, {3, 3}, {5, 3}}));
  gif.Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "c.gif")));
  ASSERT_TRUE(reader.MoveNext());
  EXPECT_EQ(Pixels(reader), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(GifReader, ARewindForgetsTheControlValuesOfThePassBefore) {
  test::TempFolder dir("reader-rewind");
  GifBuilder gif(2, 2, test::Palette(4));
  gif.AddImage({.width = 2, .height = 2, .indexes = {0, 1, 2, 3}});
  // Only the second image has a control block, so on every pass the first must report no
  // transparency and disposal 0.
  gif.Control(2, 1).AddImage({.width = 2, .height = 2, .indexes = {0, 1, 2, 3}}).Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "r.gif")));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(reader.MoveNext());
    EXPECT_FALSE(reader.IsTransparent());
    EXPECT_EQ(reader.DisposalMethod(), 0);
    ASSERT_TRUE(reader.MoveNext());
    EXPECT_TRUE(reader.IsTransparent());
    EXPECT_EQ(reader.DisposalMethod(), 2);
    EXPECT_FALSE(reader.MoveNext());
    // After the rewind the first image must not inherit the second image's control values.
    ASSERT_TRUE(reader.MoveFirst());
  }
}

TEST(GifReader, DecodesAStringLongerThanFourThousandPixels) {
  // One colour over a big image makes every code one pixel longer than the one before; the
  // longest strings of the table then reach 4,000 pixels and more.
  test::TempFolder dir("reader-longstring");
  // Emitted strings grow 1, 2, 3, …; 1 + 2 + … + n reaches 8,110,080 pixels near n = 4,027, so the
  // last strings pass 4,000 pixels while the table stays under 4,096 entries.
  const int width = 4096, height = 1980;
  const std::vector<std::uint8_t> indexes(static_cast<std::size_t>(width) * height, 1);
  GifBuilder gif(width, height, test::Palette(4));
  gif.AddImage({.width = width, .height = height, .indexes = indexes, .lzw = {.clear_when_full = false}}).Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "l.gif")));
  ASSERT_TRUE(reader.MoveNext());
  EXPECT_EQ(Pixels(reader), indexes);
}

TEST(GifReader, WalksExtensionsAndPaddingBetweenImages) {
  test::TempFolder dir("reader-walk");
  GifBuilder gif(4, 4, test::Palette(4));
  gif.Comment(std::string(600, 'c'))  // three sub-blocks to skip
      .Raw({0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0})
      .Control(1, 2, 10);
  for (int i = 0; i < 12; ++i) {
    // A lone zero byte before each image: padding the walk must step over.
    gif.Raw({0x00});
    gif.AddImage({.width = 4, .height = 4, .indexes = std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(i % 4))});
  }
  gif.Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "w.gif")));
  int images = 0;
  while (reader.MoveNext()) {
    // Index 5 is pixel (1,1); image i is all index i % 4.
    EXPECT_EQ(reader.Bits()[5], images % 4);
    // Frames without a control block of their own keep the values of the one before.
    EXPECT_TRUE(reader.IsTransparent());
    EXPECT_EQ(reader.TransparentIndex(), 2);
    EXPECT_EQ(reader.DisposalMethod(), 1);
    ++images;
  }
  EXPECT_EQ(images, 12);

  // Counting: MoveLast from the first block, and at once when the end was already reached.
  ASSERT_TRUE(reader.MoveFirst());
  EXPECT_EQ(reader.FrameIndex(), -1);
  ASSERT_TRUE(reader.MoveLast());
  EXPECT_EQ(reader.FrameIndex(), 11);
  EXPECT_TRUE(reader.Eof());
  EXPECT_TRUE(reader.MoveLast());
  EXPECT_EQ(reader.FrameIndex(), 11);

  // A rewind reads the same images again, with the control values of the first pass.
  ASSERT_TRUE(reader.MoveFirst());
  ASSERT_TRUE(reader.MoveNext());
  EXPECT_EQ(reader.FrameIndex(), 0);
  // Image 0 is all index 0.
  EXPECT_EQ(reader.Bits()[0], 0);
}

TEST(GifReader, AZeroLengthSubBlockEndsTheImageData) {
  // The data stops without an end code, well before the image is full: what was decoded stays,
  // the rest is colour 0, and the walk goes on after the terminator to the next image.
  test::TempFolder dir("reader-shortdata");
  const auto first_rows = Runs(10 * 3, 4, 5);
  // Codes for only 30 of the 100 pixels, with no end code.
  auto codes = test::EncodeLzw(first_rows, {.end_code = false});
  GifBuilder gif(10, 10, test::Palette(4));
  gif.AddImageData(0, 0, 10, 10, 2, test::PackCodes(codes), 7);
  gif.AddImage({.width = 10, .height = 10, .indexes = std::vector<std::uint8_t>(100, 3)}).Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "s.gif")));
  ASSERT_TRUE(reader.MoveNext());
  auto expected = first_rows;
  // Pixels the data never reached read as index 0.
  expected.resize(100, 0);
  EXPECT_EQ(Pixels(reader), expected);
  ASSERT_TRUE(reader.MoveNext());
  EXPECT_EQ(Pixels(reader), std::vector<std::uint8_t>(100, 3));
  EXPECT_FALSE(reader.MoveNext());
}

TEST(GifReader, AnEmptyImageIsAFrameWithoutPixels) {
  test::TempFolder dir("reader-empty");
  GifBuilder gif(4, 4, test::Palette(4));
  // Width 0, height 5, with data of just a clear code and an end code.
  gif.AddImageData(0, 0, 0, 5, 2, test::PackCodes({{4, 3}, {5, 3}}));
  gif.AddImage({.width = 2, .height = 2, .indexes = {1, 2, 3, 1}}).Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "e.gif")));
  ASSERT_TRUE(reader.MoveNext());
  EXPECT_EQ(reader.ImageWidth(), 0);
  ASSERT_TRUE(reader.MoveNext());
  EXPECT_EQ(Pixels(reader), (std::vector<std::uint8_t>{1, 2, 3, 1}));
  // The empty image still counts as frame 0, so this one is frame 1.
  EXPECT_EQ(reader.FrameIndex(), 1);
}

TEST(GifReader, InitWithoutAFileOrWithAnotherFormat) {
  test::TempFolder dir("reader-init");
  GifBuilder good(2, 2, test::Palette(2));
  good.AddImage({.width = 2, .height = 2, .indexes = {0, 1, 1, 0}}).Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(good.Write(dir / "good.gif")));

  // A missing file is no error, and the reader no longer reads the file before.
  EXPECT_FALSE(reader.Init(dir / "missing.gif"));
  // After a failed Init every move returns false.
  EXPECT_FALSE(reader.MoveNext());
  EXPECT_FALSE(reader.MoveFirst());
  EXPECT_FALSE(reader.MoveLast());

  GifBuilder old(2, 2, test::Palette(2), 0, "GIF87a");
  old.AddImage({.width = 2, .height = 2, .indexes = {0, 1, 1, 0}}).Trailer();
  ASSERT_TRUE(reader.Init(old.Write(dir / "old.gif")));
  EXPECT_EQ(reader.SigVersion(), "GIF87a");

  for (const char* signature : {"GIF88a", "PNG\r\n\x1a"}) {
    // No colour table, just a signature the reader does not accept.
    GifBuilder other(2, 2, {}, 0, signature);
    const auto file = other.Write(dir / "other.gif");
    const SplitterError error = ErrorOf([&] { reader.Init(file); });
    EXPECT_EQ(error.Number(), 9u);
    EXPECT_EQ(error.Description(), "损坏的Gif文件");
    EXPECT_EQ(error.Source().rfind("cGIF.Init(", 0), 0u) << error.Source();
    // A refused file leaves nothing to read, not the GIF87a file before it.
    EXPECT_FALSE(reader.MoveNext());
  }

  // A file shorter than its header.
  std::ofstream(dir / "short.gif", std::ios::binary) << "GIF8";
  // Four bytes are fewer than the header needs.
  EXPECT_EQ(ErrorOf([&] { reader.Init(dir / "short.gif"); }).Number(), kErrPastEndOfFile);
}

TEST(GifReader, AGifWithoutColourTablesDecodesWithAllZeroColours) {
  test::TempFolder dir("reader-nolut");
  GifBuilder with_table(2, 1, test::Palette(4));
  with_table.AddImage({.width = 2, .height = 1, .indexes = {1, 2}}).Trailer();
  // No palette argument, so this file carries no colour table at all.
  GifBuilder without(2, 1);
  without.AddImage({.width = 2, .height = 1, .indexes = {1, 2}}).Trailer();
  cGIF reader;
  // The table of a file read before does not carry over to one without tables.
  ASSERT_TRUE(reader.Init(with_table.Write(dir / "a.gif")));
  ASSERT_TRUE(reader.MoveNext());
  ASSERT_TRUE(reader.Init(without.Write(dir / "b.gif")));
  ASSERT_TRUE(reader.MoveNext());
  const auto lut = reader.ImageLut();
  // Every entry reads zero, not a colour left from the file read before.
  EXPECT_TRUE(std::all_of(lut.begin(), lut.end(), [](std::uint8_t v) { return v == 0; }));
}

struct FailureCase {
  const char* name;
  Bytes body;  // what follows a 10 x 10 screen with four colours
  std::uint32_t number;
  const char* description;
  const char* innermost;  // the procedure named last in the source
};

TEST(GifReader, DamagedStreamsRaiseAndSetEof) {
  // Builds an image descriptor: separator 0x2C, left and top 0, width and height as low bytes, a
  // packed byte of 0 for no local table and no interlace, then the LZW minimum code size m.
  const auto image_head = [](int w, int h, int m) {
    return Bytes{0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(w), 0, static_cast<std::uint8_t>(h), 0, 0,
                 static_cast<std::uint8_t>(m)};
  };
  // Appends one sub-block holding the packed codes and then the zero terminator; the size byte
  // only fits data under 256 bytes.
  const auto with_data = [](Bytes head, const std::vector<std::pair<int, int>>& codes) {
    const Bytes data = test::PackCodes(codes);
    head.push_back(static_cast<std::uint8_t>(data.size()));
    head.insert(head.end(), data.begin(), data.end());
    head.push_back(0);
    return head;
  };
  GifBuilder whole(10, 10, test::Palette(4));
  whole.AddImage({.width = 10, .height = 10, .indexes = Runs(100, 4, 3)});
  const Bytes& full = whole.bytes();
  // A 13-byte header and screen descriptor plus a global table of four colours, 4 x 3 = 12 bytes,
  // which the builder in the loop writes again.
  const std::size_t header = 13 + 12;
  // The image blocks without the header, and with the last six bytes cut so the data stops
  // partway.
  Bytes truncated(full.begin() + static_cast<std::ptrdiff_t>(header), full.end() - 6);

  // With minimum code size 2, clear is 4, end is 5 and the first free entry is 6: after clear and
  // 1 no entry has been added yet, so 7 lies past anything a code may name.
  const FailureCase cases[] = {
      {"truncated image data", truncated, kErrPastEndOfFile, "输入超过文件尾", "cGIF.pvReadByte"},
      {"truncated descriptor", Bytes{0x2C, 0, 0, 0}, kErrPastEndOfFile, "输入超过文件尾", "cGIF.pvReadByte"},
      {"no trailer", Bytes{0x21, 0xFE, 1, 'x', 0}, kErrPastEndOfFile, "输入超过文件尾", "cGIF.pvReadByte"},
      {"unknown block", Bytes{0x21, 0xFE, 0, 0x99}, kErrUnexpectedBlock, "不可预料的图块", "cGIF.MoveNext"},
      {"code beyond the next free code", with_data(image_head(10, 10, 2), {{4, 3}, {1, 3}, {7, 3}}),
       kErrBadLzwCode, "遭遇损坏的LZW编码", "cGIF.pvLzwExpand"},
      {"minimum code size 1", with_data(image_head(2, 2, 1), {{2, 2}, {1, 2}}), kErrBadLzwCode,
       "遭遇损坏的LZW编码", "cGIF.pvLzwExpand"},
      {"minimum code size 12", with_data(image_head(2, 2, 12), {{4096, 13}, {1, 13}}), kErrBadLzwCode,
       "遭遇损坏的LZW编码", "cGIF.pvLzwExpand"},
      // 4 x 1 pixels: "1", "11", then "111" runs two pixels past the image.
      {"string running past the image", with_data(image_head(4, 1, 2), {{4, 3}, {1, 3}, {6, 3}, {7, 3}}),
       kErrSubscript, "下标越界", "cGIF.pvLzwExpand"},
      // Codes 6 and 7 made each other's prefix: the string never ends.
      {"prefix cycle", with_data(image_head(10, 10, 2), {{4, 3}, {7, 3}, {6, 3}, {7, 3}, {6, 4}}),
       kErrStackOverflow, "超过堆栈结尾(堆栈数=4096)", "cGIF.pvLzwDecodeString"},
      {"first code after clear above 255", with_data(image_head(10, 10, 9), {{512, 10}, {300, 10}}),
       kErrOverflow, "溢出", "cGIF.pvLzwExpand"},
  };
  test::TempFolder dir("reader-damaged");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GifBuilder gif(10, 10, test::Palette(4));
    gif.Raw(c.body);
    cGIF reader;
    ASSERT_TRUE(reader.Init(gif.Write(dir / "x.gif")));
    // MoveNext is called until it stops; one of the calls must throw.
    const SplitterError error = ErrorOf([&] {
      while (reader.MoveNext()) {
      }
    });
    EXPECT_EQ(error.Number(), c.number);
    EXPECT_EQ(error.Description(), c.description);
    // Outermost procedure first, each on its own line.
    EXPECT_EQ(error.Source().rfind("cGIF.MoveNext(", 0), 0u) << error.Source();
    const std::string& source = error.Source();
    // Searching from size - 2 skips a final newline, so the last line's own start is found.
    const std::size_t last_line = source.rfind('\n', source.size() - 2);
    const std::string innermost = source.substr(last_line == std::string::npos ? 0 : last_line + 1);
    EXPECT_EQ(innermost.rfind(c.innermost, 0), 0u) << source;
    EXPECT_TRUE(reader.Eof());
    EXPECT_FALSE(reader.MoveNext());
    // Rewinding clears the failure.
    ASSERT_TRUE(reader.MoveFirst());
    EXPECT_FALSE(reader.Eof());
  }
}

// Sizes are checked before anything is allocated: a 35-byte file must not ask for gigabytes.
TEST(GifReader, RefusesSizesBeyondItsLimits) {
  // Each case sets sizes through the screen descriptor and, when image_width is not 0, one image
  // descriptor.
  struct Case {
    const char* name;
    int screen_width, screen_height;
    int image_width, image_height;  // 0: no image
    bool refused;
    const char* stage;  // the procedure that refuses
  } cases[] = {
      {"screen 65535 x 65535", 65535, 65535, 0, 0, true, "cGIF.Init("},
      {"screen one pixel wider than a side may be", 16385, 1, 0, 0, true, "cGIF.Init("},
      {"screen of 64 Mi pixels and one row more", 8192, 8193, 0, 0, true, "cGIF.Init("},
      {"screen of exactly 64 Mi pixels", 16384, 4096, 0, 0, false, ""},
      {"image 65535 x 65535", 10, 10, 65535, 65535, true, "cGIF.MoveNext("},
      {"image far larger than its screen", 10, 10, 300, 300, true, "cGIF.MoveNext("},
      {"image of four screens", 200, 100, 400, 200, false, ""},
      {"image over four screens", 200, 100, 401, 200, true, "cGIF.MoveNext("},
      {"small image on a small screen", 10, 10, 256, 256, false, ""},
  };
  test::TempFolder dir("reader-limits");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifBuilder gif(c.screen_width, c.screen_height, test::Palette(4));
    // The image data is a lone end code: the decoder stops at once, so only the size matters.
    if (c.image_width > 0) gif.AddImageData(0, 0, c.image_width, c.image_height, 2, test::PackCodes({{5, 3}}));
    gif.Trailer();
    const auto file = gif.Write(dir / "big.gif");
    cGIF reader;
    try {
      // The ASSERT sits inside the try, so a refusal in Init goes to the catch rather than failing
      // here.
      ASSERT_TRUE(reader.Init(file));
      while (reader.MoveNext()) {
      }
      EXPECT_FALSE(c.refused) << "accepted";
    } catch (const SplitterError& error) {
      EXPECT_TRUE(c.refused) << error.Description();
      EXPECT_EQ(error.Number(), kErrImageTooLarge);
      EXPECT_EQ(error.Source().rfind(c.stage, 0), 0u) << error.Source();
      if (c.image_width == 0) EXPECT_EQ(reader.ScreenWidth(), 0);  // nothing sized from it
    }
  }
}

TEST(GifReader, MoveLastCountsTheImagesMetBeforeDamage) {
  test::TempFolder dir("reader-count");
  GifBuilder gif(4, 4, test::Palette(4));
  for (int i = 0; i < 3; ++i) gif.AddImage({.width = 4, .height = 4, .indexes = std::vector<std::uint8_t>(16, 1)});
  // The start of a fourth image descriptor, then the file ends.
  gif.Raw({0x2C, 0, 0});
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "c.gif")));
  const SplitterError error = ErrorOf([&] { reader.MoveLast(); });
  EXPECT_EQ(error.Number(), kErrPastEndOfFile);
  EXPECT_EQ(error.Source().rfind("cGIF.MoveLast(", 0), 0u);
  EXPECT_EQ(reader.FrameIndex(), 3);  // three whole images and the one cut off
  EXPECT_TRUE(reader.Eof());
}

TEST(GifReader, ReportsProgressEveryTenRowsAndEachImage) {
  test::TempFolder dir("reader-progress");
  GifBuilder gif(8, 35, test::Palette(4));
  gif.AddImage({.width = 8, .height = 35, .indexes = Noise(8 * 35, 4, 2)}).Trailer();
  cGIF reader;
  std::vector<int> rows;
  int completed = 0;
  // The callbacks are set before Init and the first MoveNext, so the first image already reports.
  reader.Progress = [&](int row) { rows.push_back(row); };
  reader.ImageComplete = [&] { ++completed; };
  ASSERT_TRUE(reader.Init(gif.Write(dir / "p.gif")));
  ASSERT_TRUE(reader.MoveNext());
  // 35 rows give three reports, near rows 10, 20 and 30.
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_GE(rows[i], 10 * static_cast<int>(i + 1));
    EXPECT_LT(rows[i], 10 * static_cast<int>(i + 1) + 2);  // at most one code's worth later
  }
  EXPECT_EQ(completed, 1);
}

}  // namespace
}  // namespace zr::framecut
