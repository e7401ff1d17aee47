// Sound effects reach the sink by tone: a second sound cuts the first, a missing file plays
// nothing and leaves what plays alone, and a sound that ended no longer counts as playing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/media_test_support.h"
#include "platform/audio/sound_player.h"

namespace {

using namespace std::chrono_literals;
using zr::audio::CSoundPlayer;

TEST(SoundPlayer, ASecondSoundCutsTheFirst) {
  media_test::ToneMeter meter;
  CSoundPlayer player(CSoundPlayer::Output::Headless, meter.Tap());
  ASSERT_TRUE(player.PlayFile(media_test::WavTone(440, 6)));
  EXPECT_EQ(meter.Dominant(0), 440);
  EXPECT_TRUE(player.Playing());

  ASSERT_TRUE(player.PlayFile(media_test::WavTone(880, 6)));
  meter.Reset();
  EXPECT_EQ(meter.Dominant(0), 880);  // alone: a mix with 440 Hz would match neither tone

  EXPECT_FALSE(player.PlayFile(std::filesystem::path(ZR_TEST_BINARY_DIR) / "no such applause.wav"));
  meter.Reset();
  EXPECT_EQ(meter.Dominant(0), 880);
  EXPECT_TRUE(player.Playing());
}

TEST(SoundPlayer, AMissingFilePlaysNothing) {
  media_test::ToneMeter meter;
  CSoundPlayer player(CSoundPlayer::Output::Headless, meter.Tap());
  EXPECT_FALSE(player.PlayFile(std::filesystem::path(ZR_TEST_BINARY_DIR) / "boo-missing.wav"));
  EXPECT_FALSE(player.PlayFile({}));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(meter.SamplesHeard(), 0);
  EXPECT_FALSE(player.Playing());
}

TEST(SoundPlayer, ASoundThatEndedIsNoLongerPlayingAndTheNextStillPlays) {
  media_test::ToneMeter meter;
  CSoundPlayer player(CSoundPlayer::Output::Headless, meter.Tap());
  ASSERT_TRUE(player.PlayFile(media_test::WavTone(440, 1)));
  EXPECT_TRUE(media_test::WaitUntil([&] { return !player.Playing(); }, 20s));
  ASSERT_TRUE(player.PlayFile(media_test::WavTone(880, 6)));
  meter.Reset();
  EXPECT_EQ(meter.Dominant(0), 880);
  player.Stop();
  EXPECT_FALSE(player.Playing());
}

}  // namespace
