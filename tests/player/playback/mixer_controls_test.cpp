/*
 * Tests CMixerVolume and CMixerMute over three mixer systems: an in-memory mixer whose state the
 * tests edit and read directly, ALSA with a card that does not exist, and a PulseAudio sound
 * server started by shared fixtures. Volume controls turn raw values into fifty-step levels and
 * step them within the line's range; mute controls set a line's switch. A line that cannot be
 * found shows a message box, which RecordingMessageBoxes captures. The sound-server tests check
 * that no box appears while the keys change what the server reports.
 */
#include "player/playback/mixer_controls.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>

#include "platform/audio/alsa_mixer.h"
#include "platform/audio/memory_mixer.h"
#include "platform/audio/pulse_mixer.h"
#include "platform/audio/venue_mixer.h"
#include "platform/system/message_box.h"
#include "tests/shared/fixtures/pactl_probe.h"
#include "tests/shared/fixtures/sound_server.h"

using namespace zr::audio;

namespace {

struct VolumeFixture {
  // lines[0] of the standard state is the line the master control opens.
  std::shared_ptr<MemoryMixerState> state = MemoryMixerState::Standard();
  CMemoryMixerSystem mixers{state};
  CMixerVolume master;
  VolumeFixture() { master.Open(mixers, kDestinationSpeakers, -1, kControlVolume); }
  // Writes both channels straight into the state, bypassing the control.
  void SetRaw(std::uint32_t value) { state->lines[0].volume = {value, value}; }
};

}  // namespace

TEST(MixerVolume, StepsAndLevelsOnTheUsualRange) {
  // The expectations follow step = (max − min) / 50 and level = (raw − min) / step, with results
  // kept within the range. 65535 / 50 gives a step of 1310, so 49 × 1310 + 1310 = 65500 is level
  // 50, and 5000 − 1310 = 3690 is level 2. The 1000..6000 rows have a step of 100.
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
    // Reopened after the range changes so the control reads the new minimum and maximum.
    f.master.Open(f.mixers, kDestinationSpeakers, -1, kControlVolume);
    f.SetRaw(c.start);
    // Step returns the raw value it wrote, and the same value lands on both channels.
    EXPECT_EQ(f.master.Step(c.steps), c.raw);
    EXPECT_EQ(f.state->lines[0].volume, (std::vector<std::uint32_t>{c.raw, c.raw}));
    EXPECT_EQ(f.master.GetLevel(), c.level);
  }
}

TEST(MixerVolume, LevelIsTheSmallerChannelAndOneChannelLinesUseLeft) {
  VolumeFixture f;
  // With channels at 40 and 10 steps, the level is the smaller one, 10.
  f.state->lines[0].volume = {40 * 1310, 10 * 1310};
  EXPECT_EQ(f.master.GetLevel(), 10);
  f.state->lines[0].channels = 1;
  f.state->lines[0].volume = {30 * 1310};
  // Reopened after the channel count changes. A one-channel line reports 0xFFFFFFFF as its right
  // value, and the level follows left.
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
  // A failed read gives level 0, and the following Step writes nothing.
  EXPECT_EQ(f.master.GetLevel(), 0);
  f.master.Step(+1);
  EXPECT_EQ(f.state->lines[0].volume[0], 20u * 1310);

  f.state->lines[0].failReads = false;
  // A range below 50 leaves no whole step per level, and the level stays 0.
  f.state->lines[0].maximum = 49;
  f.master.Open(f.mixers, kDestinationSpeakers, -1, kControlVolume);
  EXPECT_EQ(f.master.GetLevel(), 0);
}

TEST(MixerVolume, SourceLinesAreFoundAmongTheConnections) {
  zr::system::RecordingMessageBoxes boxes;
  auto state = MemoryMixerState::Standard();
  // Source lines sit among the speakers destination's connections, and each control finds its own
  // line by source type.
  state->Find(kSourceWaveOut)->volume = {7 * 1310, 7 * 1310};
  state->Find(kSourceMicrophone)->volume = {3 * 1310, 3 * 1310};
  CMemoryMixerSystem mixers(state);
  CMixerVolume wave, mic;
  wave.Open(mixers, kDestinationSpeakers, kSourceWaveOut, kControlVolume);
  mic.Open(mixers, kDestinationSpeakers, kSourceMicrophone, kControlVolume);
  EXPECT_EQ(wave.GetLevel(), 7);
  EXPECT_EQ(mic.GetLevel(), 3);
  // The control's name comes from the wave line.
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
    // After the erase, lines[1] is the line that followed the microphone. failSourceRequest makes
    // the request for it fail.
    state->lines.erase(state->lines.begin() + 1);  // no microphone line
    state->lines[1].failSourceRequest = c.failFirstSource;
    CMemoryMixerSystem mixers(state);
    // Each row expects its box texts in order. A missing line gives one text for a mute and
    // another for a volume control, and a failed source request adds its box first.
    if (c.mute) {
      CMixerMute mute;
      mute.Open(mixers, kDestinationSpeakers, kSourceMicrophone);
      EXPECT_FALSE(mute.IsOpen());
      // Set on a control that did not open changes no line.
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
  // Each mute writes only its own line's switch.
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
  // No mixer device at all.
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
    // Without a device, GetRaw returns -1 and SetRaw returns 0.
    EXPECT_EQ(volume.GetRaw(left, right), -1);
    EXPECT_EQ(volume.GetLevel(), 0);
    EXPECT_EQ(volume.Step(-1), 0u);
    EXPECT_EQ(volume.SetRaw(1, 1), 0);
  }
  EXPECT_EQ(alsa.DeviceCount(), 0u);
  EXPECT_TRUE(boxes.Requests().empty());
  // The mute's Set wrote nothing to the memory state.
  EXPECT_EQ(state->lines[0].mute, 0u);
}

namespace {

// The player's five mixer controls, opened as its start-up opens them.
struct PlayerMixers {
  explicit PlayerMixers(IMixerSystem& mixers) {
    speakersMute.Open(mixers, kDestinationSpeakers, -1);
    micMute.Open(mixers, kDestinationSpeakers, kSourceMicrophone);
    master.Open(mixers, kDestinationSpeakers, -1, kControlVolume);
    mic.Open(mixers, kDestinationSpeakers, kSourceMicrophone, kControlVolume);
    wave.Open(mixers, kDestinationSpeakers, kSourceWaveOut, kControlVolume);
    // Both mutes are cleared at start-up, so the speakers and the microphone start unmuted.
    speakersMute.Set(0);
    micMute.Set(0);
  }
  CMixerMute speakersMute, micMute;
  CMixerVolume master, mic, wave;
};

std::vector<std::u16string> Texts(const zr::system::RecordingMessageBoxes& boxes) {
  std::vector<std::u16string> texts;
  for (const auto& request : boxes.Requests()) texts.push_back(request.text);
  return texts;
}

}  // namespace

// A venue PC plays through PulseAudio (or PipeWire's PulseAudio server). Its mixer has the three
// lines, so the start-up shows no box, and the keys move the levels the server itself reports.
TEST(MixerControls, OnTheSoundServerTheLinesOpenWithoutABoxAndTheKeysMoveTheServersLevels) {
  const auto& server = zr::fixtures::SharedSoundServer();
  ASSERT_TRUE(server.Running()) << server.Failure();
  const zr::fixtures::NullSource microphone("zr_venue_microphone");
  ASSERT_TRUE(microphone.Loaded());
  zr::system::RecordingMessageBoxes boxes;
  const std::unique_ptr<IMixerSystem> mixers = OpenVenueMixerSystem({});  // ZR.ini names nothing
  PlayerMixers player(*mixers);
  EXPECT_EQ(Texts(boxes), std::vector<std::u16string>{});
  ASSERT_TRUE(player.speakersMute.IsOpen() && player.micMute.IsOpen());
  // Every control reports a maximum of 65535, so steps are 1310 as in the memory tests.
  ASSERT_EQ(player.mic.GetMax(), 65535u);
  ASSERT_EQ(player.master.GetMax(), 65535u);
  ASSERT_EQ(player.wave.GetMax(), 65535u);

  // The microphone keys: down one step from the full level, then up again.
  const std::string mic = "zr_venue_microphone";
  // The server reads 65536 at full volume while the control reads 65535. Expected server values
  // below come from ServerLevel.
  ASSERT_EQ(zr::fixtures::ServerVolume("source", mic), 65536);
  ASSERT_EQ(player.mic.GetLevel(), 50);
  EXPECT_EQ(player.mic.Step(-1), 65535u - 1310);
  EXPECT_EQ(zr::fixtures::ServerVolume("source", mic), zr::fixtures::ServerLevel(65535 - 1310));
  EXPECT_EQ(player.mic.GetLevel(), 49);
  // Ten more steps down from 65535 − 1310 give 65535 − 11 × 1310 = 51125, level 39.
  EXPECT_EQ(player.mic.Step(-10), 65535u - 11 * 1310);
  EXPECT_EQ(zr::fixtures::ServerVolume("source", mic), zr::fixtures::ServerLevel(65535 - 11 * 1310));
  EXPECT_EQ(player.mic.GetLevel(), 39);
  // Eleven steps up stop at 65535, which the server shows as full again.
  EXPECT_EQ(player.mic.Step(+11), 65535u);
  EXPECT_EQ(zr::fixtures::ServerVolume("source", mic), 65536);

  // The volume keys move the master (the sink) and the wave line; the level shown is the master's.
  const long sinkBefore = zr::fixtures::ServerVolume("sink", "zr_null_sink").value_or(-1);
  ASSERT_EQ(sinkBefore, 65536);
  // Master and wave are stepped together, but only the sink's volume is read back from the server.
  player.master.Step(-2);
  player.wave.Step(-2);
  EXPECT_EQ(zr::fixtures::ServerVolume("sink", "zr_null_sink"), zr::fixtures::ServerLevel(65535 - 2 * 1310));
  EXPECT_EQ(player.master.GetLevel(), 48);
  EXPECT_EQ(player.wave.GetLevel(), 48);
  player.master.Step(+2);
  player.wave.Step(+2);
  EXPECT_EQ(zr::fixtures::ServerVolume("sink", "zr_null_sink"), 65536);

  // The mute key mutes the speakers and the microphone, and unmutes them again.
  for (int on : {1, 0}) {
    player.speakersMute.Set(on);
    player.micMute.Set(on);
    EXPECT_EQ(zr::fixtures::ServerMute("sink", "zr_null_sink"), on == 1);
    EXPECT_EQ(zr::fixtures::ServerMute("source", mic), on == 1);
  }
  EXPECT_EQ(Texts(boxes), std::vector<std::u16string>{});
}

// A venue plugs its USB microphone in after the player started. The sound server's microphone
// line is there from the start without a box; its keys do nothing while the server has no
// capture source but the sink's monitor, and move the microphone once there is one.
TEST(MixerControls, OnASoundServerWithoutAMicrophoneNoBoxShowsAndTheKeysMoveOnePluggedInLater) {
  const auto& server = zr::fixtures::SharedSoundServer();
  ASSERT_TRUE(server.Running()) << server.Failure();
  zr::system::RecordingMessageBoxes boxes;
  const std::unique_ptr<IMixerSystem> mixers = OpenVenueMixerSystem({});
  PlayerMixers player(*mixers);
  EXPECT_EQ(Texts(boxes), std::vector<std::u16string>{});
  EXPECT_TRUE(player.micMute.IsOpen());
  EXPECT_TRUE(player.speakersMute.IsOpen());
  EXPECT_EQ(player.master.GetLevel(), 50);
  // The monitor's volume is recorded so the checks below can show that the microphone keys changed
  // neither its volume nor its mute.
  const std::optional<long> monitorBefore = zr::fixtures::ServerVolume("source", "zr_null_sink.monitor");
  EXPECT_EQ(player.mic.GetLevel(), 0);
  EXPECT_EQ(player.mic.Step(-1), 0u);
  player.micMute.Set(1);
  EXPECT_EQ(zr::fixtures::ServerVolume("source", "zr_null_sink.monitor"), monitorBefore);
  EXPECT_EQ(zr::fixtures::ServerMute("source", "zr_null_sink.monitor"), false);

  const std::string mic = "zr_plugged_microphone";
  const zr::fixtures::NullSource plugged(mic);
  ASSERT_TRUE(plugged.Loaded());
  // The plugged source becomes the default, and the microphone control opened earlier reaches it
  // without being reopened.
  ASSERT_TRUE(zr::fixtures::Pactl("set-default-source " + mic));
  EXPECT_EQ(player.mic.GetLevel(), 50);
  // 65535 − 3 × 1310 = 61605, which is level 47.
  EXPECT_EQ(player.mic.Step(-3), 65535u - 3 * 1310);
  EXPECT_EQ(zr::fixtures::ServerVolume("source", mic), zr::fixtures::ServerLevel(65535 - 3 * 1310));
  EXPECT_EQ(player.mic.GetLevel(), 47);
  for (int on : {1, 0}) {
    player.micMute.Set(on);
    EXPECT_EQ(zr::fixtures::ServerMute("source", mic), on == 1);
  }
  EXPECT_EQ(Texts(boxes), std::vector<std::u16string>{});
}

// The venue's sound server crashes and respawns while the player runs: the controls opened at the
// start stay open, and the volume, microphone and mute keys move the new server's levels.
TEST(MixerControls, AfterTheSoundServerRespawnsTheKeysMoveTheNewServersLevels) {
  // A private server that this test alone kills and restarts, at its own address.
  zr::fixtures::PrivateSoundServer server(std::filesystem::path(ZR_TEST_BINARY_DIR) / "test-sound", "respawn");
  ASSERT_TRUE(server.Running()) << server.Failure();
  const std::string at = server.Address();
  std::optional<zr::fixtures::NullSource> microphone;
  microphone.emplace("zr_venue_microphone", at);
  ASSERT_TRUE(microphone->Loaded());
  zr::system::RecordingMessageBoxes boxes;
  // The mixer system connects to the private server's address.
  CPulseMixerSystem mixers(at);
  PlayerMixers player(mixers);
  EXPECT_EQ(Texts(boxes), std::vector<std::u16string>{});
  player.master.Step(-5);
  ASSERT_EQ(zr::fixtures::ServerVolume("sink", "zr_null_sink", at), zr::fixtures::ServerLevel(65535 - 5 * 1310));

  microphone->Forget();
  server.Kill(SIGKILL);
  ASSERT_TRUE(server.Start()) << server.Failure();
  // The microphone is loaded again on the new server and set as its default source.
  microphone.emplace("zr_venue_microphone", at);
  ASSERT_TRUE(microphone->Loaded());
  ASSERT_TRUE(zr::fixtures::Pactl("set-default-source zr_venue_microphone", at));

  // The new server starts at its full levels.
  EXPECT_EQ(player.master.GetLevel(), 50);
  EXPECT_EQ(player.master.Step(-2), 65535u - 2 * 1310);
  player.wave.Step(-2);
  EXPECT_EQ(zr::fixtures::ServerVolume("sink", "zr_null_sink", at), zr::fixtures::ServerLevel(65535 - 2 * 1310));
  EXPECT_EQ(player.master.GetLevel(), 48);
  // The microphone control, opened before the restart, now moves the new server's source.
  EXPECT_EQ(player.mic.Step(-3), 65535u - 3 * 1310);
  EXPECT_EQ(zr::fixtures::ServerVolume("source", "zr_venue_microphone", at), zr::fixtures::ServerLevel(65535 - 3 * 1310));
  EXPECT_EQ(player.mic.GetLevel(), 47);
  for (int on : {1, 0}) {
    player.speakersMute.Set(on);
    player.micMute.Set(on);
    EXPECT_EQ(zr::fixtures::ServerMute("sink", "zr_null_sink", at), on == 1);
    EXPECT_EQ(zr::fixtures::ServerMute("source", "zr_venue_microphone", at), on == 1);
  }
  EXPECT_EQ(Texts(boxes), std::vector<std::u16string>{});
}
