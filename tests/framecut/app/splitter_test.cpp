// Splitting into bitmap files and the frames list, and the window's text rules.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <iterator>

#include "framecut/app/ini.h"
#include "framecut/app/splitter.h"
#include "framecut/compose/bmp.h"
#include "platform/system/text_codec.h"
#include "support/gif_builder.h"
#include "tests/platform/system/file_size_limit.h"

namespace zr::framecut {
namespace {

using test::GifBuilder;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `count` images of 6 x 4, image i filled with colour i % 4; `damaged` makes that image's data bad.
fs::path Animation(const fs::path& file, int count, int damaged = -1) {
  GifBuilder gif(6, 4, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}});
  for (int i = 0; i < count; ++i) {
    if (i == damaged) {
      gif.AddImageData(0, 0, 6, 4, 2, test::PackCodes({{4, 3}, {1, 3}, {7, 3}}));
    } else {
      gif.AddImage({.width = 6, .height = 4, .indexes = std::vector<std::uint8_t>(24, static_cast<std::uint8_t>(i % 4))});
    }
  }
  gif.Trailer();
  return gif.Write(file);
}

std::string Folder(const test::TempFolder& dir, const std::string& name) {
  const fs::path folder = dir / name;
  fs::create_directories(folder);
  return folder.string() + "/";
}

TEST(Splitter, TwelveImagesGiveTwelveBitmapsAndTheirList) {
  test::TempFolder dir("split-twelve");
  cGIF reader;
  ASSERT_TRUE(reader.Init(Animation(dir / "a.gif", 12)));
  const std::string out = Folder(dir, "a.gif.ifl");
  std::vector<int> shown;
  const SplitOutcome outcome =
      SplitFrames(reader, {.use_single_color = true, .transparent_color = 0, .output_folder = out},
                  [&](int i) { shown.push_back(i); });
  EXPECT_TRUE(outcome.ok);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.frame_count, 12);
  EXPECT_EQ(shown.size(), 12u);
  EXPECT_EQ(shown.back(), 12);
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(200, 100, 50)};
  for (int i = 0; i < 12; ++i) {
    const QImage bitmap(QString::fromStdString(out + FrameFileName(i)), "BMP");
    ASSERT_FALSE(bitmap.isNull()) << i;
    EXPECT_EQ(bitmap.size(), QSize(6, 4));
    EXPECT_EQ(bitmap.pixel(5, 3), colours[i % 4]) << i;
  }
  EXPECT_FALSE(fs::exists(out + "IMG00012.bmp"));

  std::string expected = "[Header]\r\nType=Framecut Frames\r\n" + text::Utf8ToGbk("版本") + "=2.0\r\nCount=12\r\n[Frames]\r\n";
  for (int i = 0; i < 12; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "IMG%05d=", i);
    expected += line + out + FrameFileName(i) + "\r\n";
  }
  EXPECT_EQ(ReadAll(out + "frameslist.fcf"), expected);

  // Splitting again with the same reader gives the same files.
  const std::string first = ReadAll(out + "IMG00007.bmp");
  fs::remove(out + "IMG00007.bmp");
  EXPECT_TRUE(SplitFrames(reader, {.output_folder = out}).ok);
  EXPECT_EQ(ReadAll(out + "IMG00007.bmp"), first);
}

TEST(Splitter, AGifWithoutImagesWritesOnlyTheList) {
  test::TempFolder dir("split-empty");
  GifBuilder gif(6, 4, test::Palette(4));
  gif.Comment("nothing here").Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "e.gif")));
  const std::string out = Folder(dir, "out");
  EXPECT_TRUE(SplitFrames(reader, {.output_folder = out}).ok);
  EXPECT_FALSE(fs::exists(out + "IMG00000.bmp"));
  clsINI ini;
  ini.SetINIFile(out + "frameslist.fcf");
  EXPECT_EQ(ini.GetSetting("Header", "Count"), "0");
  EXPECT_EQ(ini.GetSetting("Header", "版本"), "2.0");
}

TEST(Splitter, AnOlderLongerListKeepsItsExtraKeys) {
  test::TempFolder dir("split-older");
  const std::string out = Folder(dir, "out");
  ASSERT_TRUE(WriteFramesList(out, out + "frameslist.fcf", 5));
  cGIF reader;
  ASSERT_TRUE(reader.Init(Animation(dir / "three.gif", 3)));
  EXPECT_TRUE(SplitFrames(reader, {.output_folder = out}).ok);
  clsINI ini;
  ini.SetINIFile("  " + out + "frameslist.fcf ");
  EXPECT_EQ(ini.GetSetting("Header", "Count"), "3");
  EXPECT_EQ(ini.GetSetting("Frames", "IMG00002"), out + "IMG00002.bmp");
  EXPECT_EQ(ini.GetSetting("Frames", "IMG00003"), out + "IMG00003.bmp");
  EXPECT_EQ(ini.GetSetting("Frames", "IMG00004"), out + "IMG00004.bmp");
}

TEST(Splitter, ADamagedImageStopsTheSplitWithoutRewriting) {
  test::TempFolder dir("split-damaged");
  cGIF reader;
  ASSERT_TRUE(reader.Init(Animation(dir / "d.gif", 12, 3)));
  const std::string out = Folder(dir, "out");
  std::vector<int> shown;
  const SplitOutcome outcome =
      SplitFrames(reader, {.output_folder = out}, [&](int i) { shown.push_back(i); });
  EXPECT_FALSE(outcome.ok);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->Number(), kErrBadLzwCode);
  EXPECT_EQ(outcome.error->Source().rfind("cBMP.MoveNext(", 0), 0u);
  EXPECT_EQ(outcome.frame_count, 12);  // counting does not decode
  EXPECT_EQ(outcome.frames_saved, 3);
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(out + FrameFileName(i))) << i;
  EXPECT_FALSE(fs::exists(out + "IMG00003.bmp"));
  // Frame 0 is the first image, not a later pass over it.
  EXPECT_EQ(QImage(QString::fromStdString(out + "IMG00000.bmp")).pixel(0, 0), qRgb(255, 0, 0));
  clsINI ini;
  ini.SetINIFile(out + "frameslist.fcf");
  EXPECT_EQ(ini.GetSetting("Header", "Count"), "3");
  EXPECT_EQ(ini.GetSetting("Frames", "IMG00003"), "");

  // A second split counts the whole file again rather than the images of the failed pass.
  EXPECT_EQ(SplitFrames(reader, {.output_folder = out}).frame_count, 12);
}

TEST(Splitter, AFolderThatCannotBeWrittenStopsTheSplit) {
  test::TempFolder dir("split-nofolder");
  cGIF reader;
  ASSERT_TRUE(reader.Init(Animation(dir / "a.gif", 2)));
  const SplitOutcome outcome = SplitFrames(reader, {.output_folder = (dir / "missing").string() + "/"});
  EXPECT_FALSE(outcome.ok);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->Number(), kErrFileIo);
  EXPECT_EQ(outcome.frames_saved, 0);
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Splits with `settings` where the split must be refused before its first bitmap: not ok, the
// refusal's error from SplitFrames, and nothing written into the output folder.
SplitOutcome SplitRefusedBeforeItBegins(cGIF& reader, const SplitSettings& settings) {
  const SplitOutcome outcome =
      SplitFrames(reader, settings, [](int) { throw std::runtime_error("the split began"); });
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.error);
  if (outcome.error) {
    EXPECT_EQ(outcome.error->Number(), kErrSplitTooLarge);
    EXPECT_EQ(outcome.error->Source().rfind("modMain.SplitFrames(", 0), 0u);
  }
  EXPECT_EQ(outcome.frames_saved, 0);
  EXPECT_TRUE(NamesIn(settings.output_folder).empty());
  return outcome;
}

// A bitmap that cannot be written whole (here a file size limit, as a full disk) is not left
// half-written, an older bitmap of its name stays as it was, and the error names the file and why.
TEST(Splitter, ABitmapThatCannotBeWrittenWholeIsNotLeft) {
  test::TempFolder dir("split-full");
  GifBuilder gif(64, 64, test::Palette(4));
  for (int i = 0; i < 3; ++i) gif.AddImage({.width = 64, .height = 64, .indexes = std::vector<std::uint8_t>(4096, 1)});
  gif.Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "big.gif")));
  const std::string out = Folder(dir, "out");
  std::ofstream(out + "IMG00000.bmp") << "older";
  SplitOutcome outcome;
  {
    // A bitmap of this screen is 12,342 bytes; the frames list is far smaller.
    testing::FileSizeLimit full(8192);
    ASSERT_TRUE(full.Active());
    outcome = SplitFrames(reader, {.output_folder = out});
  }
  EXPECT_FALSE(outcome.ok);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->Number(), kErrFileIo);
  EXPECT_NE(outcome.error->Description().find(out + "IMG00000.bmp"), std::string::npos) << outcome.error->Description();
  EXPECT_NE(outcome.error->Description().find(std::strerror(EFBIG)), std::string::npos) << outcome.error->Description();
  EXPECT_EQ(outcome.frames_saved, 0);
  EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"IMG00000.bmp", "frameslist.fcf"}));
  EXPECT_EQ(ReadAll(out + "IMG00000.bmp"), "older");
  clsINI ini;
  ini.SetINIFile(out + "frameslist.fcf");
  EXPECT_EQ(ini.GetSetting("Header", "Count"), "0");
}

// Every frame is written as a whole screen: a 200-byte file with an 8000 x 8000 screen and twelve
// 1 x 1 images would write 2.3 GB. It is refused before anything is written.
TEST(Splitter, ASplitFarBeyondWhatItsImagesHoldIsRefused) {
  test::TempFolder dir("split-amplified");
  GifBuilder gif(8000, 8000, test::Palette(2));
  for (int i = 0; i < 12; ++i) gif.AddImage({.left = i, .width = 1, .height = 1, .indexes = {1}});
  gif.Trailer();
  ASSERT_LE(gif.bytes().size(), 200u);
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "tiny.gif")));
  // Should the split begin anyway, it stops before its first bitmap.
  const SplitOutcome outcome = SplitRefusedBeforeItBegins(reader, {.output_folder = Folder(dir, "out")});
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(outcome.error->Description().find("12帧"), std::string::npos) << outcome.error->Description();
  EXPECT_NE(outcome.error->Description().find("8000 x 8000"), std::string::npos);
  EXPECT_NE(outcome.error->Description().find("2.1GB"), std::string::npos);
  EXPECT_EQ(outcome.frame_count, 12);
}

TEST(Splitter, TheSplitBoundGrowsWithWhatTheImagesCover) {
  struct Case {
    int frames, width, height;
    std::uint64_t image_pixels;
    bool refused;
  } cases[] = {
      {12, 8000, 8000, 12, true},                 // the amplifying file above
      {4, 8000, 8000, 4, false},                  // within the free allowance (256 Mi pixels)
      {5, 8000, 8000, 5, true},
      {200, 640, 480, 200 * 640 * 480, false},    // whole frames
      {2000, 640, 480, 307200 + 1999 * 100, true},  // 614 Mi pixels from a 10 x 10 change a frame
      {2000, 640, 480, 307200 + 1999 * 1200, false},  // a 35 x 35 change a frame
      {300, 1920, 1080, 2073600 + 299 * 20000, false},  // a screen recording: 1% a frame
      {1000, 16384, 4096, 262144000, false},      // 62.5 Gi pixels, exactly 256 times the images'
      {1000, 16384, 4096, 262144000 - 1, true},
      {0, 16384, 4096, 0, false},                 // the canvases of one frame stay free
      {0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const auto refusal = SplitOutputRefusal(c.frames, c.width, c.height, c.image_pixels);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.frames << " x " << c.width << " x " << c.height << ", "
                                              << c.image_pixels << ": " << refusal.value_or("");
  }
}

// One large image of one colour is a few kilobytes of LZW and covers the whole screen, so the
// images' pixels allow hundreds of frames; each 1 x 1 frame after it is still a whole screen.
// Here 256 frames of 4096 x 4096 would write 12 GB from a file of some 20 KB: refused before the
// first bitmap, with the sizes in the message, and nothing written.
TEST(Splitter, ASplitFarBeyondTheFileItselfIsRefused) {
  test::TempFolder dir("split-cheap-image");
  GifBuilder gif(4096, 4096, test::Palette(2));
  gif.AddImage({.width = 4096, .height = 4096, .indexes = std::vector<std::uint8_t>(4096 * 4096, 1)});
  for (int i = 0; i < 255; ++i) gif.AddImage({.left = i, .width = 1, .height = 1, .indexes = {0}});
  gif.Trailer();
  ASSERT_LE(gif.bytes().size(), 40000u);
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "cheap.gif")));
  const SplitOutcome outcome = SplitRefusedBeforeItBegins(reader, {.output_folder = Folder(dir, "out")});
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(outcome.error->Description().find("12.0GB"), std::string::npos) << outcome.error->Description();
  EXPECT_NE(outcome.error->Description().find(std::to_string(gif.bytes().size()) + "字节"), std::string::npos)
      << outcome.error->Description();
  EXPECT_EQ(outcome.frame_count, 256);
}

TEST(Splitter, TheSplitBoundGrowsWithTheFile) {
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Case {
    std::uint64_t output, file;
    bool refused;
  } cases[] = {
      {768 * kMiB, 100, false},                      // the free allowance, whatever the file
      {768 * kMiB + 1, 100, true},
      {12ull << 30, 20000, true},                    // the cheap large image above
      {48ull << 30, 47817, true},
      {1840 * kMiB, 800 * 1024, false},              // 2,000 frames of 640 x 480 with a 35 x 35 change each
      {4096 * 3 * kMiB, 3 * kMiB, false},            // exactly 4,096 times the file
      {4096 * 3 * kMiB + 1, 3 * kMiB, true},
      {0, 0, false},
  };
  for (const Case& c : cases) {
    const auto refusal = SplitFileRefusal(c.output, c.file);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.output << " from " << c.file << ": " << refusal.value_or("");
  }
  // Bitmaps of 54 bytes of head and rows of whole 4-byte words, and a list line a frame.
  EXPECT_EQ(SplitOutputBytes(2, 6, 4, "/o/"), 2 * (54 + 20 * 4) + 64 + 2 * 26);
  EXPECT_EQ(SplitOutputBytes(0, 6, 4, "/o/"), 64u);
}

// The target's free space is checked before the first bitmap: a split that does not fit is
// refused with what it needs and what is left, and writes nothing; one that fits goes ahead.
TEST(Splitter, ASplitLargerThanTheFreeSpaceIsRefusedBeforeItBegins) {
  test::TempFolder dir("split-space");
  cGIF reader;
  ASSERT_TRUE(reader.Init(Animation(dir / "a.gif", 12)));
  const std::string out = Folder(dir, "out");
  const std::uint64_t needed = SplitOutputBytes(12, 6, 4, out);
  std::string asked;
  const auto free_space = [&](std::uint64_t bytes) {
    return [&asked, bytes](const std::string& folder) -> std::optional<std::uint64_t> {
      asked = folder;
      return bytes;
    };
  };
  SplitOutcome outcome =
      SplitRefusedBeforeItBegins(reader, {.output_folder = out, .available_space = free_space(needed - 1)});
  EXPECT_EQ(asked, out);
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(outcome.error->Description().find("空间不足"), std::string::npos) << outcome.error->Description();
  EXPECT_NE(outcome.error->Description().find(out), std::string::npos) << outcome.error->Description();

  outcome = SplitFrames(reader, {.output_folder = out, .available_space = free_space(needed)});
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.frames_saved, 12);
  std::uint64_t written = 0;
  for (const auto& entry : fs::directory_iterator(out)) written += entry.file_size();
  EXPECT_LE(written, needed);
  // The real query answers for an existing folder.
  EXPECT_TRUE(AvailableSpace(out).has_value());
}

// A GIF's name becomes the output folder and so each line of the frames list: a name with line
// breaks would write sections and keys of its own there. Such a split is refused before its
// first bitmap, and no list is written.
TEST(Splitter, AFolderNameWithALineBreakIsRefused) {
  test::TempFolder dir("split-line-break");
  for (const std::string name : {"a\n[Header]\nCount=999999\n.gif", "b\r.gif", "c\r\nIMG00000=x.gif"}) {
    cGIF reader;
    ASSERT_TRUE(reader.Init(Animation(dir / name, 3))) << name;
    const std::string out = AutoOutputFolder((dir / name).string());
    MakeDir(out);
    ASSERT_TRUE(fs::is_directory(out));
    const SplitOutcome outcome = SplitRefusedBeforeItBegins(reader, {.output_folder = out});
    ASSERT_TRUE(outcome.error);
    EXPECT_NE(outcome.error->Description().find("换行"), std::string::npos) << outcome.error->Description();
  }
}

TEST(Splitter, TheBackgroundChoiceReachesTheBitmaps) {
  test::TempFolder dir("split-background");
  GifBuilder gif(16, 16, test::Palette(4));
  gif.Control(0, 0).AddImage({.width = 16, .height = 16, .indexes = std::vector<std::uint8_t>(256, 0)}).Trailer();
  cGIF reader;
  ASSERT_TRUE(reader.Init(gif.Write(dir / "t.gif")));
  const std::string out = Folder(dir, "out");
  ASSERT_TRUE(SplitFrames(reader, {.use_single_color = true, .transparent_color = MakeRgb(1, 2, 3),
                                   .output_folder = out}).ok);
  EXPECT_EQ(QImage(QString::fromStdString(out + "IMG00000.bmp")).pixel(9, 9), qRgb(1, 2, 3));
  ASSERT_TRUE(SplitFrames(reader, {.use_single_color = false, .transparent_color = MakeRgb(1, 2, 3),
                                   .output_folder = out}).ok);
  const QImage checker(QString::fromStdString(out + "IMG00000.bmp"));
  EXPECT_EQ(checker.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(checker.pixel(9, 0), qRgb(204, 204, 204));
  EXPECT_EQ(checker.pixel(9, 9), qRgb(255, 255, 255));
}

TEST(Splitter, DescribesAGif) {
  test::TempFolder dir("describe");
  cGIF reader;
  EXPECT_EQ(DescribeGif(reader, Animation(dir / "a.gif", 12)), "6 x 4 (像素)   , 12帧     ");
  GifBuilder none(320, 200);
  none.Trailer();
  EXPECT_EQ(DescribeGif(reader, none.Write(dir / "none.gif")), "320 x 200 (像素)   , 1帧     ");
  EXPECT_EQ(DescribeGif(reader, Animation(dir / "d.gif", 5, 2)), "6 x 4 (像素)   , 5帧     ");
  EXPECT_EQ(DescribeGif(reader, dir / "missing.gif"), "");
  std::ofstream(dir / "text.gif") << "not a picture at all";
  EXPECT_THROW(DescribeGif(reader, dir / "text.gif"), SplitterError);
}

TEST(Splitter, OutputFolderRules) {
  struct Case {
    std::string_view chosen, folder;
  } browsed[] = {{"/", "/"}, {"/data/anim", "/data/anim/"}, {"/data/anim/", "/data/anim/"}};
  for (const auto& c : browsed) EXPECT_EQ(FolderFromBrowse(c.chosen), c.folder) << c.chosen;

  EXPECT_EQ(AutoOutputFolder("/anim/dance.gif"), "/anim/dance.gif.ifl/");
  EXPECT_EQ(AutoOutputFolder("  /anim/dance.gif "), "/anim/dance.gif.ifl/");
  EXPECT_EQ(AutoOutputFolder("   "), "");

  test::TempFolder dir("makedir");
  const std::string deep = (dir / "a/b/c.gif.ifl").string() + "/";
  MakeDir(deep);
  EXPECT_TRUE(fs::is_directory(deep));
  MakeDir(deep);  // an existing folder is no error
  EXPECT_EQ(FrameFileName(0), "IMG00000.bmp");
  EXPECT_EQ(FrameFileName(12345), "IMG12345.bmp");
}

TEST(Splitter, GreetsOnItsDays) {
  struct Case {
    int month, day;
    std::string greeting;
  } cases[] = {{12, 25, "圣诞快乐! :-)           "}, {1, 1, "新年快乐! :-)"}, {2, 14, "情人节快乐 (^*^)"},
               {3, 15, ""}, {12, 24, ""}};
  for (const auto& c : cases) EXPECT_EQ(GetGreeting(c.month, c.day), c.greeting) << c.month << "-" << c.day;
}

TEST(SplitterIni, StoresSystemCodePageTextAndCutsLongValues) {
  test::TempFolder dir("ini");
  const std::string file = (dir / "x.ini").string();
  clsINI ini;
  ini.SetINIFile(" " + file + "\t");
  EXPECT_EQ(ini.INIFile(), file);
  ASSERT_TRUE(ini.SaveSetting("区", "键", "值 value"));
  ASSERT_TRUE(ini.SaveSetting("区", "long", std::string(1500, 'x')));
  EXPECT_EQ(ReadAll(file), text::Utf8ToGbk("[区]\r\n键=值 value\r\n") + "long=" + std::string(1500, 'x') + "\r\n");
  EXPECT_EQ(ini.GetSetting("区", "键"), "值 value");
  EXPECT_EQ(ini.GetSetting("区", "long"), std::string(1024, 'x'));
  EXPECT_EQ(ini.GetSetting("区", "missing"), "");
  // Another file named in the call.
  const std::string other = (dir / "y.ini").string();
  ASSERT_TRUE(ini.SaveSetting("S", "k", "v", other));
  EXPECT_EQ(ini.GetSetting("S", "k", other), "v");
  EXPECT_EQ(ini.GetSetting("S", "k"), "");
  EXPECT_FALSE(ini.SaveSetting("S", "k", "v", (dir / "no/such/folder.ini").string()));
}

}  // namespace
}  // namespace zr::framecut
