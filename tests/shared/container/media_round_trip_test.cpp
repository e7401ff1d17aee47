// Round trips on real media made by ffmpeg: the rebuilt AVI, both WAV tracks and the restored
// MPEG-2 stream, in threaded and direct mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "shared/container/container_file.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrv_writer.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/fixtures/stream_reads.h"

namespace fs = std::filesystem;
using namespace zr::container;
using namespace zr::fixtures;

namespace {

class MediaRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    media = &MediaFixtures();
    ASSERT_FALSE(media->zrv.empty());
  }
  const MediaFixtureSet* media = nullptr;
};

}  // namespace

TEST_F(MediaRoundTrip, ZrvGivesBackTheAviAndEachTrack) {
  const std::vector<std::uint8_t> expected = ExpectedRebuiltAvi(media->avi);
  const std::vector<std::uint8_t> wav1 = ReadFileBytes(media->wav440);
  const std::vector<std::uint8_t> wav2 = ReadFileBytes(media->wav880);
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "threaded" : "direct");
    CSongFileReader reader;
    reader.SetContainerKey(media->key);
    reader.SetThreaded(threaded);
    reader.SetStreaming(true);
    ASSERT_EQ(reader.Open(media->zrv.string(), 0, 0, nullptr), 1);
    reader.SetStreaming(true);
    EXPECT_EQ(ReadAll(reader.GetAviSize(), 32768, [&](auto... a) { return reader.GetAviData(a...); }), expected);
    EXPECT_EQ(ReadAll(reader.GetWavSize(), 16384, [&](auto... a) { return reader.GetWavData(a...); }), wav1);
    reader.SetTrackPreference(2, true);
    ASSERT_EQ(reader.Open(media->zrv.string(), 0, 0, nullptr), 1);
    reader.SetStreaming(true);
    EXPECT_EQ(ReadAll(reader.GetWavSize(), 16384, [&](auto... a) { return reader.GetWavData(a...); }), wav2);
  }
}

TEST_F(MediaRoundTrip, ZrdOfBothKindsRestoresTheMpegStream) {
  const std::vector<std::uint8_t> mpeg = ReadFileBytes(media->mpeg2);
  ASSERT_GT(mpeg.size(), std::size_t(CSongFileReader::kZrdRingSize));  // the ring wraps
  // 32 KB as the engine reads; 100,000 bytes, so that reads begin inside one grid piece and end
  // inside a later one, across the runs of pieces read at once.
  const std::pair<bool, std::uint32_t> runs[] = {{true, 32768}, {false, 32768}, {true, 100000}, {false, 100000}};
  for (const fs::path& zrd : {media->zrd, media->zrd2}) {
    for (const auto& [threaded, step] : runs) {
      SCOPED_TRACE(zrd.filename().string() + (threaded ? " threaded" : " direct") + " step " + std::to_string(step));
      CSongFileReader reader;
      reader.SetContainerKey(media->key);
      reader.SetThreaded(threaded);
      int dvd = 7;
      ASSERT_EQ(reader.Open(zrd.string(), 0, 0, &dvd), 2);
      EXPECT_EQ(dvd, 0);  // 352 wide with MP2 audio: not DVD material
      reader.SetStreaming(true);
      ASSERT_EQ(reader.GetZrdSize(), mpeg.size());
      EXPECT_EQ(ReadAll(reader.GetZrdSize(), step, [&](auto... a) { return reader.GetZrdData(a...); }), mpeg);
    }
  }
}
