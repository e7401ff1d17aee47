// Animations made by ffmpeg at test time (offset sub-images, transparency, local tables,
// disposal 2), split frame by frame and compared with giflib and with ffmpeg's own decoder.
#include <gtest/gtest.h>

#include "framecut/compose/bmp.h"
#include "support/gif_builder.h"
#include "support/reference_frames.h"

namespace zr::framecut {
namespace {

using test::ComposeAll;

// One clip built by ffmpeg: a lavfi input, a -vf filter graph, and the frame size handed to
// FfmpegFrames.
struct Animation {
  const char* name;
  const char* source;  // lavfi source
  const char* filters;
  int width, height;
};

// Each clip runs 1.2 s at 10 frames a second, which gives the 12 frames asserted below.
const Animation kAnimations[] = {
    {"one palette, changed areas only", "testsrc=size=64x48:rate=10:duration=1.2",
     "split[a][b];[a]palettegen[p];[b][p]paletteuse", 64, 48},
    {"a palette per frame", "testsrc2=size=80x60:rate=10:duration=1.2",
     "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1", 80, 60},
    {"transparent areas restored to the background", "testsrc=size=64x48:rate=10:duration=1.2",
     "format=rgba,colorkey=0x000000:0.4,split[a][b];[a]palettegen=reserve_transparent=1[p];"
     "[b][p]paletteuse=alpha_threshold=128",
     64, 48},
};

TEST(RealAnimation, EveryFrameMatchesGiflibAndFfmpeg) {
  test::TempFolder dir("real-animations");
  for (const auto& animation : kAnimations) {
    SCOPED_TRACE(animation.name);
    const auto file = dir / "anim.gif";
    // The filter graph is double-quoted and the output path single-quoted, so the shell passes
    // each as one argument.
    ASSERT_TRUE(test::RunFfmpeg(std::string("-f lavfi -i ") + animation.source + " -vf \"" +
                                animation.filters + "\" '" + file.string() + "'"));
    // The same background goes to every decoder, so pixels no image covers compare equal.
    const RgbColor colour = 0x3366CC;
    for (const bool single : {true, false}) {
      const auto ours = ComposeAll(file, single, colour);
      std::string error;
      const auto giflib = test::GiflibFrames(file, single, colour, &error);
      // The count is checked before the loop, which indexes giflib with ours' indexes.
      ASSERT_EQ(ours.size(), 12u);
      ASSERT_EQ(giflib.size(), ours.size()) << error;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(test::FirstDifference(ours[i], giflib[i]), "") << "frame " << i << " single " << single;
      }
    }
    // ffmpeg leaves transparent what was never drawn; there the chosen colour shows.
    const auto ours = ComposeAll(file, true, colour);
    const auto ffmpeg = test::FfmpegFrames(file, animation.width, animation.height, dir.path());
    ASSERT_EQ(ffmpeg.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      // The extra arguments tell FirstDifference to read ffmpeg's transparent pixels as the chosen
      // colour.
      EXPECT_EQ(test::FirstDifference(ours[i], ffmpeg[i], true, colour), "") << "frame " << i;
    }
  }
}

}  // namespace
}  // namespace zr::framecut
