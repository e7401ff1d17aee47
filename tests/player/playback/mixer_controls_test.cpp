#include "player/playback/mixer_controls.h"

#include <gtest/gtest.h>

#include "platform/audio/alsa_mixer.h"
#include "platform/audio/memory_mixer.h"
#include "platform/system/message_box.h"

using namespace zr::audio;

namespace {

struct VolumeFixture {
  std::shared_ptr<MemoryMixerState> state = MemoryMixerState::Standard();
  CMemoryMixerSystem mixers{state};
  CMixerVolume master;
  VolumeFixture() { master.Open(mixers, kDestinationSpeakers, -1, kControlVolume); }
  void SetRaw(std::uint32_t value) { state->lines[0].volume = {value, value}; }
};

}  // namespace

TEST(MixerVolume, StepsAndLevelsOnTheUsualRange) {
  struct Case {
    std::uint32_t min, max, start;
    int steps;
    std::uint32_t raw;
    int level;
  } cases[] = {
      {0, 65535, 49 * 1310, +1, 50 * 1310, 50},  // one step up from 49 steps is level 50
      {0, 65535, 50 * 1310, +1, 65535, 50},      // the next step is limited to the top
      {0, 65535, 1000, -1, 0, 0},                // below minimum + step, down goes to the minimum
      {0, 65535, 0, -1, 0, 0},
      {0, 65535, 5000, -1, 5000 - 1310, 2},
      {0, 65535, 70000, -1, 65535 - 1310, 49},  // a value above the top counts as the top
      // Levels count from the minimum.
      {1000, 6000, 1000, +1, 1100, 1},
      {1000, 6000, 6000, 0, 6000, 50},
      {1000, 6000, 1050, -1, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " from " << c.start << " by " << c.steps);
    VolumeFixture f;
    f.state->lines[0].minimum = c.min;
    f.state->lines[0].maximum = c.max;
    f.master.Open(f.mixers, kDestinationSpeakers, -1, kControlVolume);
    f.SetRaw(c.start);
    EXPECT_EQ(f.master.Step(c.steps), c.raw);
    EXPECT_EQ(f.state->lines[0].volume, (std::vector<std::uint32_t>{c.raw, c.raw}));
    EXPECT_EQ(f.master.GetLevel(), c.level);
  }
}

TEST(MixerVolume, LevelIsTheSmallerChannelAndOneChannelLinesUseLeft) {
  VolumeFixture f;
  f.state->lines[0].volume = {40 * 1310, 10 * 1310};
  EXPECT_EQ(f.master.GetLevel(), 10);
  f.state->lines[0].channels = 1;
  f.state->lines[0].volume = {30 * 1310};
  f.master.Open(f.mixers, kDestinationSpeakers, -1, kControlVolume);
  std::uint32_t left = 0, right = 0;
  EXPECT_EQ(f.master.GetRaw(left, right), 1);
  EXPECT_EQ(left, 30u * 1310);
  EXPECT_EQ(right, 0xFFFFFFFFu);
  EXPECT_EQ(f.master.GetLevel(), 30);
}

TEST(MixerVolume, FailedReadsAndTinyRangesGiveLevelZeroAndWriteNothing) {
  VolumeFixture f;
  f.SetRaw(20 * 1310);
  f.state->lines[0].failReads = true;
  EXPECT_EQ(f.master.GetLevel(), 0);
  f.master.Step(+1);
  EXPECT_EQ(f.state->lines[0].volume[0], 20u * 1310);

  f.state->lines[0].failReads = false;
  f.state->lines[0].maximum = 49;
  f.master.Open(f.mixers, kDestinationSpeakers, -1, kControlVolume);
  EXPECT_EQ(f.master.GetLevel(), 0);
}

TEST(MixerVolume, SourceLinesAreFoundAmongTheConnections) {
  zr::system::RecordingMessageBoxes boxes;
  auto state = MemoryMixerState::Standard();
  state->Find(kSourceWaveOut)->volume = {7 * 1310, 7 * 1310};
  state->Find(kSourceMicrophone)->volume = {3 * 1310, 3 * 1310};
  CMemoryMixerSystem mixers(state);
  CMixerVolume wave, mic;
  wave.Open(mixers, kDestinationSpeakers, kSourceWaveOut, kControlVolume);
  mic.Open(mixers, kDestinationSpeakers, kSourceMicrophone, kControlVolume);
  EXPECT_EQ(wave.GetLevel(), 7);
  EXPECT_EQ(mic.GetLevel(), 3);
  EXPECT_EQ(wave.Name(), "PCM Volume");
  EXPECT_TRUE(boxes.Requests().empty());
}

TEST(MixerControls, MissingLinesShowTheirTextsAndLeaveTheControlsInert) {
  struct Case {
    bool mute;
    bool failFirstSource;
    std::vector<std::u16string> texts;
  } cases[] = {
      {true, false, {u"GetLinInfo Resource out!"}},
      {false, false, {u"GetLinInfo Resource faile!"}},
      {true, true, {u"GetLinInfo Resource faile!", u"GetLinInfo Resource out!"}},
  };
  for (const Case& c : cases) {
    zr::system::RecordingMessageBoxes boxes;
    auto state = MemoryMixerState::Standard();
    state->lines.erase(state->lines.begin() + 1);  // no microphone line
    state->lines[1].failSourceRequest = c.failFirstSource;
    CMemoryMixerSystem mixers(state);
    if (c.mute) {
      CMixerMute mute;
      mute.Open(mixers, kDestinationSpeakers, kSourceMicrophone);
      EXPECT_FALSE(mute.IsOpen());
      mute.Set(1);
    } else {
      CMixerVolume volume;
      volume.Open(mixers, kDestinationSpeakers, kSourceMicrophone, kControlVolume);
      EXPECT_EQ(volume.GetLevel(), 0);
      EXPECT_EQ(volume.Step(1), 0u);
    }
    std::vector<std::u16string> texts;
    for (const auto& request : boxes.Requests()) texts.push_back(request.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(MixerMute, SetsTheSwitchOfItsLine) {
  auto state = MemoryMixerState::Standard();
  CMemoryMixerSystem mixers(state);
  CMixerMute speakers, mic;
  speakers.Open(mixers, kDestinationSpeakers, -1);
  mic.Open(mixers, kDestinationSpeakers, kSourceMicrophone);
  speakers.Set(1);
  EXPECT_EQ(state->lines[0].mute, 1u);
  EXPECT_EQ(state->Find(kSourceMicrophone)->mute, 0u);
  mic.Set(1);
  speakers.Set(0);
  EXPECT_EQ(state->lines[0].mute, 0u);
  EXPECT_EQ(state->Find(kSourceMicrophone)->mute, 1u);
}

TEST(MixerControls, NoDeviceLeavesEverythingInertAndSilent) {
  zr::system::RecordingMessageBoxes boxes;
  auto state = MemoryMixerState::Standard();
  state->devices = 0;
  CMemoryMixerSystem memory(state);
  // A card that does not exist: ALSA opens nothing and says nothing.
  CAlsaMixerSystem alsa("hw:97");
  for (IMixerSystem* mixers : {static_cast<IMixerSystem*>(&memory), static_cast<IMixerSystem*>(&alsa)}) {
    CMixerMute mute;
    mute.Open(*mixers, kDestinationSpeakers, -1);
    mute.Set(1);
    EXPECT_FALSE(mute.IsOpen());
    CMixerVolume volume;
    volume.Open(*mixers, kDestinationSpeakers, kSourceMicrophone, kControlVolume);
    std::uint32_t left = 0, right = 0;
    EXPECT_EQ(volume.GetRaw(left, right), -1);
    EXPECT_EQ(volume.GetLevel(), 0);
    EXPECT_EQ(volume.Step(-1), 0u);
    EXPECT_EQ(volume.SetRaw(1, 1), 0);
  }
  EXPECT_EQ(alsa.DeviceCount(), 0u);
  EXPECT_TRUE(boxes.Requests().empty());
  EXPECT_EQ(state->lines[0].mute, 0u);
}
