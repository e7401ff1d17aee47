// The mixer stand-ins a venue PC has: which elements of a sound card are the master, wave and
// microphone lines, and the PulseAudio server's mixer on a private daemon with a null sink, whose
// changes are checked with the server's own client (pactl).
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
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
  /// On the server at `server`; empty: the one this process points at.
  explicit OwnStream(const std::string& server = {}) {
    media::EnsureGstreamer();
    const std::string at = server.empty() ? "" : " server=\"" + server + "\"";
    pipeline_ = gst_parse_launch(
        ("audiotestsrc is-live=true wave=silence ! audio/x-raw,channels=2 ! pulsesink" + at).c_str(), nullptr);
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
std::string OwnStreamVolumes(const std::string& expected, const std::string& server = {}) {
  std::string volumes;
  for (int i = 0; i < 100; ++i) {
    volumes = zr::fixtures::StreamVolumesOf(::getpid(), server).value_or("");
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

// The microphone line is the server's, not one device's: it is there though the daemon's only
// source is the null sink's monitor (no microphone), does nothing while there is none, and moves
// a microphone plugged in later, which the server has not made its default.
TEST(PulseMixer, TheMicrophoneLineIsThereWithoutAMicrophoneAndMovesOnePluggedInLater) {
  const auto& server = zr::fixtures::SharedSoundServer();
  ASSERT_TRUE(server.Running()) << server.Failure();
  CPulseMixerSystem mixers;
  const PulseLines lines = OpenLines(mixers);
  ASSERT_TRUE(lines.speakers);
  ASSERT_NE(lines.Source(kSourceWaveOut), nullptr);
  const MixerLineInfo* microphone = lines.Source(kSourceMicrophone);
  ASSERT_NE(microphone, nullptr);
  const std::uint32_t volume = lines.ControlOf(microphone->lineId, kControlVolume);
  const std::uint32_t mute = lines.ControlOf(microphone->lineId, kControlMute);
  const std::array<std::uint32_t, 2> half = {32768, 32768};
  const std::array<std::uint32_t, 1> on = {1};
  std::array<std::uint32_t, 2> read = {7, 7};
  const std::optional<long> monitorBefore = zr::fixtures::ServerVolume("source", "zr_null_sink.monitor");
  ASSERT_TRUE(monitorBefore);
  {
    SCOPED_TRACE("no microphone");
    EXPECT_FALSE(lines.device->GetValues(volume, read));
    EXPECT_FALSE(lines.device->SetValues(volume, half));
    EXPECT_FALSE(lines.device->SetValues(mute, on));
    EXPECT_EQ(zr::fixtures::ServerVolume("source", "zr_null_sink.monitor"), monitorBefore);
    EXPECT_EQ(zr::fixtures::ServerMute("source", "zr_null_sink.monitor"), false);
  }
  {
    SCOPED_TRACE("plugged in");
    const zr::fixtures::NullSource plugged("zr_plugged_microphone");
    ASSERT_TRUE(plugged.Loaded());
    ASSERT_TRUE(lines.device->SetValues(volume, half));
    EXPECT_EQ(zr::fixtures::ServerVolume("source", "zr_plugged_microphone"), zr::fixtures::ServerLevel(32768));
    ASSERT_TRUE(lines.device->GetValues(volume, read));
    EXPECT_EQ(read, half);
    ASSERT_TRUE(lines.device->SetValues(mute, on));
    EXPECT_EQ(zr::fixtures::ServerMute("source", "zr_plugged_microphone"), true);
  }
  {
    SCOPED_TRACE("unplugged again");
    EXPECT_FALSE(lines.device->GetValues(volume, read));
    EXPECT_EQ(zr::fixtures::ServerVolume("source", "zr_null_sink.monitor"), monitorBefore);
  }
}

TEST(PulseMixer, NoServerNoDevice) {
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

namespace {

// A server of the test's own, which it may end and start again, with a microphone of its own.
struct OwnServer {
  explicit OwnServer(const std::string& name) : server(std::filesystem::path(ZR_TEST_BINARY_DIR) / "test-sound", name) {}
  std::string Address() const { return server.Address(); }
  std::optional<std::string> Pactl(const std::string& arguments) const {
    return zr::fixtures::Pactl(arguments, Address());
  }
  std::optional<long> Volume(const std::string& kind, const std::string& name) const {
    return zr::fixtures::ServerVolume(kind, name, Address());
  }
  std::optional<bool> Mute(const std::string& kind, const std::string& name) const {
    return zr::fixtures::ServerMute(kind, name, Address());
  }
  zr::fixtures::PrivateSoundServer server;
};

// A server of the test's own whose default capture source is a microphone of its own, and a
// mixer with its lines opened on it.
struct MixerOnOwnServer {
  MixerOnOwnServer(const std::string& name, std::string microphoneName)
      : own(name), microphoneName(std::move(microphoneName)) {
    if (!own.server.Running() || !AddMicrophone()) return;
    mixers.emplace(own.Address());
    lines = OpenLines(*mixers);
    if (!Open()) return;
    master = ControlOf(kDestinationSpeakers, kControlVolume);
    masterMute = ControlOf(kDestinationSpeakers, kControlMute);
    mic = ControlOf(kSourceMicrophone, kControlVolume);
    micMute = ControlOf(kSourceMicrophone, kControlMute);
    wave = ControlOf(kSourceWaveOut, kControlVolume);
  }
  /// The server answered and the mixer has every line.
  bool Open() const {
    return lines.device && lines.speakers && lines.Source(kSourceMicrophone) && lines.Source(kSourceWaveOut);
  }
  IMixerDevice& Device() const { return *lines.device; }
  /// The control of `controlType` on the speakers (kDestinationSpeakers) or on a source line.
  std::uint32_t ControlOf(std::uint32_t lineType, std::uint32_t controlType) const {
    const MixerLineInfo* line = lineType == kDestinationSpeakers ? &*lines.speakers : lines.Source(lineType);
    return lines.ControlOf(line->lineId, controlType);
  }
  /// Ends the server with `signal`, starts a new one on its socket and gives it the microphone.
  bool Restart(int signal) {
    microphone->Forget();  // the old server's module goes with it
    own.server.Kill(signal);
    return own.server.Start() && AddMicrophone();
  }

  OwnServer own;
  std::string microphoneName;
  std::optional<zr::fixtures::NullSource> microphone;
  std::optional<CPulseMixerSystem> mixers;
  PulseLines lines;
  std::uint32_t master = 0, masterMute = 0, mic = 0, micMute = 0, wave = 0;  // the lines' controls

 private:
  bool AddMicrophone() {
    microphone.emplace(microphoneName, own.Address());
    return microphone->Loaded() && own.Pactl("set-default-source " + microphoneName);
  }
};

bool SetBoth(IMixerDevice& device, std::uint32_t control, std::uint32_t value) {
  const std::array<std::uint32_t, 2> values = {value, value};
  return device.SetValues(control, values);
}

std::optional<std::uint32_t> ReadFirst(IMixerDevice& device, std::uint32_t control) {
  std::array<std::uint32_t, 2> values = {7, 7};
  if (!device.GetValues(control, values)) return std::nullopt;
  return values[0];
}

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

// The venue's server crashes and respawns (or is restarted) while the player runs: the mixer that
// was opened on the old one moves the new one's sink, microphone and streams, and the wave level
// set before the restart is the level of the next song's stream on the new server.
TEST(PulseMixerReconnect, TheLinesMoveTheNewServerAfterARestart) {
  struct Case {
    const char* how;
    int signal;
  } cases[] = {{"crashed", SIGKILL}, {"stopped", SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    MixerOnOwnServer f("restart", "zr_mic");
    ASSERT_TRUE(f.Open()) << f.own.server.Failure();
    const OwnServer& own = f.own;
    IMixerDevice& device = f.Device();
    ASSERT_TRUE(SetBoth(device, f.master, 32768));
    ASSERT_EQ(own.Volume("sink", "zr_null_sink"), zr::fixtures::ServerLevel(32768));
    ASSERT_TRUE(SetBoth(device, f.wave, 26214));  // kept for the next song's stream

    ASSERT_TRUE(f.Restart(c.signal)) << f.own.server.Failure();

    // The next song's stream starts before any key is pressed.
    {
      OwnStream next(own.Address());
      const std::string kept = std::to_string(zr::fixtures::ServerLevel(26214));
      EXPECT_EQ(OwnStreamVolumes(kept, own.Address()), kept);
    }
    // Each line's volume and mute, on the new server.
    struct Line {
      const char* kind;
      const char* name;
      std::uint32_t volume, mute;
    } each[] = {{"sink", "zr_null_sink", f.master, f.masterMute}, {"source", "zr_mic", f.mic, f.micMute}};
    for (const Line& line : each) {
      SCOPED_TRACE(line.kind);
      EXPECT_TRUE(SetBoth(device, line.volume, 19661));
      EXPECT_EQ(own.Volume(line.kind, line.name), zr::fixtures::ServerLevel(19661));
      EXPECT_EQ(ReadFirst(device, line.volume), 19661u);
      for (std::uint32_t on : {1u, 0u}) {
        const std::array<std::uint32_t, 1> values = {on};
        EXPECT_TRUE(device.SetValues(line.mute, values));
        EXPECT_EQ(own.Mute(line.kind, line.name), on == 1);
        EXPECT_EQ(ReadFirst(device, line.mute), on);
      }
    }
  }
}

// The administrator picks another output, a USB microphone is plugged in and becomes the default:
// the lines act on the server's default sink and capture source of the moment, never on a sink's
// monitor.
TEST(PulseMixerReconnect, TheLinesFollowTheDefaultSinkAndSource) {
  MixerOnOwnServer f("defaults", "zr_built_in_mic");
  ASSERT_TRUE(f.Open()) << f.own.server.Failure();
  const OwnServer& own = f.own;
  IMixerDevice& device = f.Device();
  const std::uint32_t master = f.master, masterMute = f.masterMute, mic = f.mic;

  ASSERT_TRUE(SetBoth(device, mic, 32768));
  EXPECT_EQ(own.Volume("source", "zr_built_in_mic"), zr::fixtures::ServerLevel(32768));

  // Plugged in and chosen.
  const zr::fixtures::NullSource usb("zr_usb_mic", own.Address());
  ASSERT_TRUE(usb.Loaded());
  ASSERT_TRUE(own.Pactl("set-default-source zr_usb_mic"));
  EXPECT_TRUE(SetBoth(device, mic, 13107));
  EXPECT_EQ(own.Volume("source", "zr_usb_mic"), zr::fixtures::ServerLevel(13107));
  EXPECT_EQ(own.Volume("source", "zr_built_in_mic"), zr::fixtures::ServerLevel(32768));
  EXPECT_EQ(ReadFirst(device, mic), 13107u);

  // A default that is a sink's monitor is no microphone: a capture source is moved instead.
  ASSERT_TRUE(own.Pactl("set-default-source zr_null_sink.monitor"));
  EXPECT_TRUE(SetBoth(device, mic, 6554));
  EXPECT_EQ(own.Volume("source", "zr_null_sink.monitor"), 65536);
  const long built = own.Volume("source", "zr_built_in_mic").value_or(-1);
  const long plugged = own.Volume("source", "zr_usb_mic").value_or(-1);
  EXPECT_TRUE(built == zr::fixtures::ServerLevel(6554) || plugged == zr::fixtures::ServerLevel(6554))
      << built << " " << plugged;

  // Another output chosen: the master line and its mute move it, and no longer the first.
  ASSERT_TRUE(own.Pactl("load-module module-null-sink sink_name=zr_other_sink"));
  ASSERT_TRUE(own.Pactl("set-default-sink zr_other_sink"));
  EXPECT_TRUE(SetBoth(device, master, 32768));
  EXPECT_EQ(own.Volume("sink", "zr_other_sink"), zr::fixtures::ServerLevel(32768));
  EXPECT_EQ(own.Volume("sink", "zr_null_sink"), 65536);
  const std::array<std::uint32_t, 1> on = {1};
  EXPECT_TRUE(device.SetValues(masterMute, on));
  EXPECT_EQ(own.Mute("sink", "zr_other_sink"), true);
  EXPECT_EQ(own.Mute("sink", "zr_null_sink"), false);
}

// While no server answers, a key fails at once and the mixer does not spin trying; a socket that
// takes the connection and never answers holds a key only briefly; once a server is back, the
// next key works.
TEST(PulseMixerReconnect, WithoutAServerAKeyFailsPromptlyAndTheNextServerIsTaken) {
  OwnServer own("absent");
  ASSERT_TRUE(own.server.Running()) << own.server.Failure();
  CPulseMixerSystem mixers(own.Address());
  const PulseLines lines = OpenLines(mixers);
  ASSERT_TRUE(lines.device && lines.speakers);
  IMixerDevice& device = *lines.device;
  const std::uint32_t master = lines.ControlOf(lines.speakers->lineId, kControlVolume);
  own.server.Kill(SIGKILL);

  // Bounds far above a working request's few milliseconds and far below the request limit.
  constexpr auto kPrompt = 1000ms;
  auto timed = [&](auto&& key) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = key();
    return std::pair{ok, std::chrono::steady_clock::now() - start};
  };
  const double cpuBefore = ProcessCpuSeconds();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto [set, setTime] = timed([&] { return SetBoth(device, master, 32768); });
    EXPECT_FALSE(set);
    EXPECT_LT(setTime, kPrompt);
    const auto [read, readTime] = timed([&] { return ReadFirst(device, master).has_value(); });
    EXPECT_FALSE(read);
    EXPECT_LT(readTime, kPrompt);
    std::this_thread::sleep_for(400ms);
  }
  // Two seconds without a server cost the process far less than a spinning thread would.
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.4);

  // A socket that takes connections and never answers.
  const std::string path = own.Address().substr(std::string("unix:").size());
  ::unlink(path.c_str());
  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 16), 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto [set, setTime] = timed([&] { return SetBoth(device, master, 32768); });
    EXPECT_FALSE(set);
    EXPECT_LT(setTime, kPrompt);
  }
  ::close(silent);
  ::unlink(path.c_str());

  ASSERT_TRUE(own.server.Start()) << own.server.Failure();
  EXPECT_TRUE(SetBoth(device, master, 39322));
  EXPECT_EQ(own.Volume("sink", "zr_null_sink"), zr::fixtures::ServerLevel(39322));
}

// ZR.ini names the elements, so the player's mixer is ALSA's device of the sound server: after the
// server's restart its levels are the new server's, read and set.
TEST(AlsaMixer, OnTheSoundServersAlsaDeviceTheLinesMoveTheNewServerAfterARestart) {
  OwnServer own("alsa");
  ASSERT_TRUE(own.server.Running()) << own.server.Failure();
  // ALSA's device finds its server as every client of this process does.
  const char* before = std::getenv("PULSE_SERVER");
  const std::optional<std::string> previous = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("PULSE_SERVER", own.Address().c_str(), 1);
  struct Restore {
    const std::optional<std::string>& previous;
    ~Restore() { previous ? ::setenv("PULSE_SERVER", previous->c_str(), 1) : ::unsetenv("PULSE_SERVER"); }
  } restore{previous};

  CAlsaMixerSystem alsa("pulse", {"Master", "Capture", "Master"});
  const std::unique_ptr<IMixerDevice> device = alsa.OpenDevice(0);
  ASSERT_TRUE(device);
  const std::optional<MixerLineInfo> speakers = device->Destination(kDestinationSpeakers);
  ASSERT_TRUE(speakers);
  const std::optional<MixerControlInfo> volume = device->Control(speakers->lineId, kControlVolume);
  const std::optional<MixerControlInfo> mute = device->Control(speakers->lineId, kControlMute);
  ASSERT_TRUE(volume && mute);
  ASSERT_TRUE(SetBoth(*device, volume->controlId, 32768));
  ASSERT_EQ(own.Volume("sink", "zr_null_sink"), zr::fixtures::ServerLevel(32768));

  own.server.Kill(SIGKILL);
  ASSERT_TRUE(own.server.Start()) << own.server.Failure();
  // The new server's sink is at its full level, not the old one's half.
  EXPECT_EQ(ReadFirst(*device, volume->controlId), 65535u);
  EXPECT_TRUE(SetBoth(*device, volume->controlId, 19661));
  EXPECT_EQ(own.Volume("sink", "zr_null_sink"), zr::fixtures::ServerLevel(19661));
  for (std::uint32_t on : {1u, 0u}) {
    const std::array<std::uint32_t, 1> values = {on};
    EXPECT_TRUE(device->SetValues(mute->controlId, values));
    EXPECT_EQ(own.Mute("sink", "zr_null_sink"), on == 1);
  }
}

// A sink or microphone turned above 100% on the server (a quiet microphone boosted, the output
// raised in the desktop's sound settings) reads as the top raw value: the volume-up key, which
// asks for the top, must not lower it to 100%; the volume-down key lowers it.
TEST(PulseMixer, AboveTheFullLevelTheTopValueLeavesTheLevelAndAStepDownLowersIt) {
  MixerOnOwnServer f("boost", "zr_boosted_mic");
  ASSERT_TRUE(f.Open()) << f.own.server.Failure();
  const OwnServer& own = f.own;
  struct Case {
    const char* kind;
    const char* name;
    std::uint32_t line;
  } cases[] = {{"sink", "zr_null_sink", kDestinationSpeakers}, {"source", "zr_boosted_mic", kSourceMicrophone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::uint32_t volume = f.ControlOf(c.line, kControlVolume);
    ASSERT_TRUE(own.Pactl(std::string("set-") + c.kind + "-volume " + c.name + " 98304"));  // 150%
    EXPECT_EQ(ReadFirst(f.Device(), volume), 65535u);
    EXPECT_TRUE(SetBoth(f.Device(), volume, 65535));
    EXPECT_EQ(own.Volume(c.kind, c.name), 98304);
    EXPECT_TRUE(SetBoth(f.Device(), volume, 65535 - 1310));
    EXPECT_EQ(own.Volume(c.kind, c.name), zr::fixtures::ServerLevel(65535 - 1310));
  }
}

// The guests mute, the administrator picks another output and microphone meanwhile, the guests
// unmute: what the mute key muted is unmuted too, so going back to it later is not silent.
TEST(PulseMixerReconnect, UnmutingUnmutesWhatWasMutedBeforeTheDefaultsChanged) {
  MixerOnOwnServer f("unmute", "zr_first_mic");
  ASSERT_TRUE(f.Open()) << f.own.server.Failure();
  const OwnServer& own = f.own;
  ASSERT_TRUE(own.Pactl("load-module module-null-sink sink_name=zr_second_sink"));
  const zr::fixtures::NullSource second("zr_second_mic", own.Address());
  ASSERT_TRUE(second.Loaded());
  const std::array<std::uint32_t, 1> on = {1}, off = {0};
  ASSERT_TRUE(f.Device().SetValues(f.masterMute, on));
  ASSERT_TRUE(f.Device().SetValues(f.micMute, on));
  ASSERT_EQ(own.Mute("sink", "zr_null_sink"), true);
  ASSERT_EQ(own.Mute("source", "zr_first_mic"), true);

  ASSERT_TRUE(own.Pactl("set-default-sink zr_second_sink"));
  ASSERT_TRUE(own.Pactl("set-default-source zr_second_mic"));
  EXPECT_TRUE(f.Device().SetValues(f.masterMute, off));
  EXPECT_TRUE(f.Device().SetValues(f.micMute, off));
  EXPECT_EQ(own.Mute("sink", "zr_second_sink"), false);
  EXPECT_EQ(own.Mute("source", "zr_second_mic"), false);
  EXPECT_EQ(own.Mute("sink", "zr_null_sink"), false);
  EXPECT_EQ(own.Mute("source", "zr_first_mic"), false);
}
