// The mixer stand-ins a venue PC has: which elements of a sound card are the master, wave and
// microphone lines, and the PulseAudio server's mixer on a private daemon with a null sink, whose
// changes are checked with the server's own client (pactl).
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/alsa_mixer.h"
#include "platform/audio/mixer_roles.h"
#include "platform/audio/pulse_mixer.h"
#include "platform/media/gst_runtime.h"
#include "tests/shared/fixtures/pactl_probe.h"
#include "tests/shared/fixtures/sound_server.h"

using namespace zr::audio;
using namespace std::chrono_literals;

namespace {

MixerElementTraits P(const char* name) { return {name, true, false}; }
MixerElementTraits C(const char* name) { return {name, false, true}; }
MixerElementTraits PC(const char* name) { return {name, true, true}; }

// "name" or "name/capture" of a chosen element, "-" for none.
std::string Chosen(const std::vector<MixerElementTraits>& elements, const std::optional<MixerElementChoice>& choice) {
  if (!choice) return "-";
  return elements[choice->index].name + (choice->capture ? "/capture" : "");
}

}  // namespace

TEST(MixerRoles, EachCardsLinesAreFoundByWhatTheyDo) {
  struct Case {
    const char* card;
    std::vector<MixerElementTraits> elements;
    AlsaElementNames names;
    const char* master;
    const char* wave;
    const char* microphone;
  } cases[] = {
      {"HDA codec", {P("Master"), P("Headphone"), P("Speaker"), P("PCM"), P("Mic"), P("Mic Boost"), C("Capture"), P("Beep")},
       {}, "Master", "PCM", "Capture/capture"},
      {"HDA codec with a capture level per input",
       {P("Front"), P("Surround"), PC("Front Mic"), C("Capture"), P("Line")}, {}, "Front", "-", "Front Mic/capture"},
      {"USB sound: one output level and the microphone", {P("PCM"), PC("Mic"), P("Auto Gain Control")}, {}, "PCM", "-",
       "Mic/capture"},
      {"the PulseAudio or PipeWire device of ALSA", {P("Master"), C("Capture")}, {}, "Master", "-", "Capture/capture"},
      {"speakers and a digital microphone", {P("Speaker"), C("Digital"), C("Line Boost")}, {}, "Speaker", "-",
       "Digital/capture"},
      {"only line and CD inputs to record", {P("Master"), P("PCM"), C("Line"), C("CD")}, {}, "Master", "PCM", "-"},
      {"a microphone mixed into the output only", {P("Master"), P("PCM"), P("Mic")}, {}, "Master", "PCM", "Mic"},
      {"inputs only: no output level", {C("Capture"), P("Mic Boost")}, {}, "-", "-", "Capture/capture"},
      {"no elements", {}, {}, "-", "-", "-"},
      // ZR.ini names the elements: taken as they stand, one element for several lines included.
      {"named in ZR.ini", {P("Master"), C("Capture")}, {"Master", "Capture", "Master"}, "Master", "Master",
       "Capture/capture"},
      {"named in ZR.ini, the rest by role", {P("Master"), P("PCM"), C("Capture")}, {"", "", "Master"}, "Master",
       "Master", "Capture/capture"},
      {"a name the card does not have", {P("Master"), P("PCM"), C("Capture")}, {"", "Mic", "Wave"}, "Master", "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    const MixerLineChoices lines = ChooseMixerLines(c.elements, c.names);
    EXPECT_EQ(Chosen(c.elements, lines.master), c.master);
    EXPECT_EQ(Chosen(c.elements, lines.wave), c.wave);
    EXPECT_EQ(Chosen(c.elements, lines.microphone), c.microphone);
  }
}

namespace {

// A playback stream of this process on the daemon, as each song's graph opens one.
class OwnStream {
 public:
  OwnStream() {
    media::EnsureGstreamer();
    pipeline_ = gst_parse_launch("audiotestsrc is-live=true wave=silence ! audio/x-raw,channels=2 ! pulsesink", nullptr);
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  ~OwnStream() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }

 private:
  GstElement* pipeline_ = nullptr;
};

// The volumes of this process's streams once they are `expected` ("32768 65536": one figure per
// stream); what they were at the last look when they do not get there.
std::string OwnStreamVolumes(const std::string& expected) {
  std::string volumes;
  for (int i = 0; i < 100; ++i) {
    volumes = zr::fixtures::StreamVolumesOf(::getpid()).value_or("");
    if (volumes == expected) break;
    std::this_thread::sleep_for(50ms);
  }
  return volumes;
}

struct PulseLines {
  std::unique_ptr<IMixerDevice> device;
  std::optional<MixerLineInfo> speakers;
  std::vector<MixerLineInfo> sources;
  const MixerLineInfo* Source(std::uint32_t type) const {
    for (const MixerLineInfo& s : sources)
      if (s.componentType == type) return &s;
    return nullptr;
  }
  std::uint32_t ControlOf(std::uint32_t lineId, std::uint32_t type) const {
    const std::optional<MixerControlInfo> control = device->Control(lineId, type);
    EXPECT_TRUE(control);
    return control ? control->controlId : 0;
  }
};

PulseLines OpenLines(CPulseMixerSystem& mixers) {
  PulseLines lines;
  lines.device = mixers.OpenDevice(0);
  if (!lines.device) return lines;
  lines.speakers = lines.device->Destination(kDestinationSpeakers);
  for (std::uint32_t i = 0; lines.speakers && i < lines.speakers->connections; ++i)
    if (const auto source = lines.device->Source(kDestinationSpeakers, i)) lines.sources.push_back(*source);
  return lines;
}

}  // namespace

TEST(PulseMixer, TheSinkTheMicrophoneAndOurStreamsAreTheLinesAndTheServerSeesWhatIsSet) {
  const auto& server = zr::fixtures::SharedSoundServer();
  ASSERT_TRUE(server.Running()) << server.Failure();
  const zr::fixtures::NullSource microphone("zr_test_microphone");
  ASSERT_TRUE(microphone.Loaded());

  CPulseMixerSystem mixers;
  ASSERT_EQ(mixers.DeviceCount(), 1u);
  const PulseLines lines = OpenLines(mixers);
  ASSERT_TRUE(lines.device && lines.speakers);
  ASSERT_NE(lines.Source(kSourceMicrophone), nullptr);
  ASSERT_NE(lines.Source(kSourceWaveOut), nullptr);
  IMixerDevice& device = *lines.device;

  // Volume and mute of the sink and of the microphone, both ways.
  struct Case {
    const char* kind;
    const char* name;
    std::uint32_t lineId;
  } cases[] = {{"sink", "zr_null_sink", lines.speakers->lineId},
               {"source", "zr_test_microphone", lines.Source(kSourceMicrophone)->lineId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::uint32_t volume = lines.ControlOf(c.lineId, kControlVolume);
    const std::uint32_t mute = lines.ControlOf(c.lineId, kControlMute);
    for (std::uint32_t raw : {32768u, 1310u, 65535u, 0u}) {
      const std::array<std::uint32_t, 2> values = {raw, raw};
      ASSERT_TRUE(device.SetValues(volume, values));
      EXPECT_EQ(zr::fixtures::ServerVolume(c.kind, c.name), zr::fixtures::ServerLevel(raw));
      std::array<std::uint32_t, 2> read = {7, 7};
      ASSERT_TRUE(device.GetValues(volume, read));
      EXPECT_EQ(read, values);
    }
    for (std::uint32_t on : {1u, 0u}) {
      const std::array<std::uint32_t, 1> values = {on};
      ASSERT_TRUE(device.SetValues(mute, values));
      EXPECT_EQ(zr::fixtures::ServerMute(c.kind, c.name), on == 1);
      std::array<std::uint32_t, 1> read = {7};
      ASSERT_TRUE(device.GetValues(mute, read));
      EXPECT_EQ(read[0], on);
    }
    const std::array<std::uint32_t, 2> full = {65535, 65535};
    device.SetValues(volume, full);
  }

  // The wave line: the stream that plays takes the level, and so does the next song's stream.
  const std::uint32_t wave = lines.ControlOf(lines.Source(kSourceWaveOut)->lineId, kControlVolume);
  {
    OwnStream first;
    ASSERT_EQ(OwnStreamVolumes("65536"), "65536");
    const std::array<std::uint32_t, 2> half = {32768, 32768};
    ASSERT_TRUE(device.SetValues(wave, half));
    EXPECT_EQ(OwnStreamVolumes(std::to_string(zr::fixtures::ServerLevel(32768))), std::to_string(zr::fixtures::ServerLevel(32768)));
  }
  {
    OwnStream next;
    EXPECT_EQ(OwnStreamVolumes(std::to_string(zr::fixtures::ServerLevel(32768))), std::to_string(zr::fixtures::ServerLevel(32768)));
    std::array<std::uint32_t, 2> read = {};
    ASSERT_TRUE(device.GetValues(wave, read));
    EXPECT_EQ(read[0], 32768u);
  }
  const std::array<std::uint32_t, 2> full = {65535, 65535};
  device.SetValues(wave, full);
}

TEST(PulseMixer, AServerWithoutAMicrophoneHasNoMicrophoneLineAndNoServerNoDevice) {
  const auto& server = zr::fixtures::SharedSoundServer();
  ASSERT_TRUE(server.Running()) << server.Failure();
  // The daemon's only source is the null sink's monitor: that is no microphone.
  CPulseMixerSystem mixers;
  const PulseLines lines = OpenLines(mixers);
  ASSERT_TRUE(lines.speakers);
  EXPECT_EQ(lines.Source(kSourceMicrophone), nullptr);
  EXPECT_NE(lines.Source(kSourceWaveOut), nullptr);

  // No server at that address: no device, and nothing started in its place.
  CPulseMixerSystem nowhere("unix:/nonexistent/zr-no-server");
  EXPECT_EQ(nowhere.DeviceCount(), 0u);
  EXPECT_EQ(nowhere.OpenDevice(0), nullptr);
}

// ALSA's device of the sound server has a playback level and a capture level only: they are found
// as the master and the microphone by what they are, and the microphone line moves the server's
// default source with its capture level and capture switch.
TEST(AlsaMixer, OnTheSoundServersAlsaDeviceTheMasterAndTheCaptureLevelAreFound) {
  const auto& server = zr::fixtures::SharedSoundServer();
  ASSERT_TRUE(server.Running()) << server.Failure();
  const zr::fixtures::NullSource microphone("zr_test_alsa_microphone");
  ASSERT_TRUE(microphone.Loaded());
  ASSERT_TRUE(zr::fixtures::Pactl("set-default-source zr_test_alsa_microphone"));

  CAlsaMixerSystem alsa("pulse");
  ASSERT_EQ(alsa.DeviceCount(), 1u);
  const std::unique_ptr<IMixerDevice> device = alsa.OpenDevice(0);
  ASSERT_TRUE(device);
  const std::optional<MixerLineInfo> speakers = device->Destination(kDestinationSpeakers);
  ASSERT_TRUE(speakers);
  EXPECT_EQ(speakers->name, "Master");
  ASSERT_EQ(speakers->connections, 1u);  // no stream level on this device
  const std::optional<MixerLineInfo> mic = device->Source(kDestinationSpeakers, 0);
  ASSERT_TRUE(mic);
  EXPECT_EQ(mic->componentType, kSourceMicrophone);
  EXPECT_EQ(mic->name, "Capture");

  const std::optional<MixerControlInfo> volume = device->Control(mic->lineId, kControlVolume);
  const std::optional<MixerControlInfo> mute = device->Control(mic->lineId, kControlMute);
  ASSERT_TRUE(volume && mute);
  for (std::uint32_t raw : {32768u, 65535u}) {
    const std::array<std::uint32_t, 2> values = {raw, raw};
    ASSERT_TRUE(device->SetValues(volume->controlId, values));
    EXPECT_EQ(zr::fixtures::ServerVolume("source", "zr_test_alsa_microphone"), zr::fixtures::ServerLevel(raw));
  }
  for (std::uint32_t on : {1u, 0u}) {
    const std::array<std::uint32_t, 1> values = {on};
    ASSERT_TRUE(device->SetValues(mute->controlId, values));
    EXPECT_EQ(zr::fixtures::ServerMute("source", "zr_test_alsa_microphone"), on == 1);
    std::array<std::uint32_t, 1> read = {7};
    ASSERT_TRUE(device->GetValues(mute->controlId, read));
    EXPECT_EQ(read[0], on);
  }
}
