// The selection screen's recorder, driven the way the record key drives it: the first press
// starts the capture and the MP3 named after the machine and the time, the second stops it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>

#include "platform/system/text_codec.h"
#include "player/selection/song_select_dlg.h"
#include "recording/recorder_rig.h"

namespace zr::recording_test {
namespace {

using zr::player::CSongSelectDlg;

// Pumps Qt events in 10 ms slices until `done` holds or 60 s pass. Callers assert the state
// afterwards, so a timeout shows up as a failure rather than a hang.
void ProcessEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 60000 && !done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The main window as the record key uses it: the machine, the clock and the blinking popup.
class RecordingOwner : public zr::player::ISongSelectOwner {
 public:
  explicit RecordingOwner(const zr::player::SystemTime& now) : now_(now) {}
  void SaveQueueFile() override {}
  std::string MachineId() const override { return "M1"; }
  zr::player::SystemTime LocalNow() const override { return now_; }
  // Each call is kept as its text plus " on" or " off", so a test can compare the whole sequence
  // of blink calls.
  void ShowBlinking(std::u16string_view text, int on) override { blinks.push_back(std::u16string(text) + (on ? u" on" : u" off")); }
  std::vector<std::u16string> blinks;

 private:
  zr::player::SystemTime now_;
};

// One press of the record key; whether a recording runs after it.
bool PressRecordKey(CSongSelectDlg& screen) {
  // Sends whichever key the screen's own key settings bind to KeyRecord, not a fixed key.
  screen.OnKey(screen.KeySettings().Keys[records::KeyRecord]);
  return screen.RecordingActive();
}

records::OtherSettings Recording(const std::filesystem::path& folder) {
  records::OtherSettings other;
  other.RecordingEnabled = 1;
  other.RecordingFolder = text::FileNameToUtf16(folder.string());
  return other;
}

TEST(RecordingScreen, TwoPressesWriteTheTaggedMp3OfTheSingersTones) {
  audio::MemoryCaptureOptions options = RecorderRig::Stepped();  // 440 Hz left, 880 Hz right
  audio::MemoryCapture capture(options);
  TempFolder folder;
  // The expected name takes the year, month, day, hour, minute and second from these fields and
  // skips the third. So 2026, 12, _, 16, 1, 2, 3 gives "20261216 010203".
  RecordingOwner owner({2026, 12, 3, 16, 1, 2, 3, 0});
  CSongSelectDlg screen;
  screen.SetOwner(&owner);
  screen.SetSettings({}, {}, Recording(folder.Path()), 1);
  ASSERT_NE(screen.Recorder(), nullptr);
  EXPECT_EQ(screen.Settings().RecordingEnabled, 1);
  CWaveRecorderWnd& recorder = *screen.Recorder();

  ASSERT_TRUE(PressRecordKey(screen));
  EXPECT_EQ(owner.blinks, std::vector<std::u16string>{u"录音... on"});
  // 3 × 88200 = 264600, and 264600 % 1024 = 408, so 264192 frames are fed, which is 258 whole
  // buffers.
  const std::size_t frames = 3 * 88200 - 3 * 88200 % 1024;  // whole buffers
  for (std::size_t fed = 0; fed < frames; fed += 1024) {
    capture.Feed(1024);
    QCoreApplication::processEvents();
  }
  // Twelve is the recorder's buffer count; waiting for all of them lets no fed sound sit in a
  // buffer when the stop comes.
  ProcessEventsUntil([&] { return recorder.InFlight() == 12; });
  EXPECT_FALSE(PressRecordKey(screen));
  EXPECT_EQ(owner.blinks, (std::vector<std::u16string>{u"录音... on", u"录音... off"}));
  ProcessEventsUntil([&] { return recorder.GetState() == CWaveRecorderWnd::State::Ready; });
  ASSERT_EQ(recorder.GetState(), CWaveRecorderWnd::State::Ready);

  const auto file = folder.Path() / "M1_20261216 010203.mp3";
  const auto probe = Probe(file);
  ASSERT_FALSE(probe.empty());
  ExpectRecordingMp3(probe);
  // 264192 / 88200 ≈ 2.995 s.
  EXPECT_NEAR(std::stod(probe.at("duration")), static_cast<double>(frames) / 88200, 0.05);
  const auto decoded = Decode(file, 48000);
  EXPECT_NEAR(ChannelFrequency(decoded, 0, 48000), 440.0, 2.0);
  EXPECT_NEAR(ChannelFrequency(decoded, 1, 48000), 880.0, 2.0);

  // A second recording in the same second keeps the first.
  ASSERT_TRUE(PressRecordKey(screen));
  EXPECT_FALSE(PressRecordKey(screen));
  ProcessEventsUntil([&] { return recorder.GetState() == CWaveRecorderWnd::State::Ready; });
  // The name of the first file exists by now, so the second recording takes the " (2)" form and
  // the first file is left readable.
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "M1_20261216 010203 (2).mp3"));
  EXPECT_FALSE(Probe(file).empty());
}

TEST(RecordingScreen, ClosingTheScreenFinishesTheRecording) {
  audio::MemoryCapture capture(RecorderRig::Stepped());
  TempFolder folder;
  RecordingOwner owner({2026, 1, 4, 2, 23, 59, 58, 0});
  {
    CSongSelectDlg screen;
    screen.SetOwner(&owner);
    screen.SetSettings({}, {}, Recording(folder.Path()), 0);
    ASSERT_TRUE(PressRecordKey(screen));
    // 86 × 1024 = 88064 frames, just under one second.
    for (int i = 0; i < 86; ++i) {
      capture.Feed(1024);
      QCoreApplication::processEvents();
    }
    // The screen is torn down mid-recording; its recorder is released and the MP3 still gets its
    // tag.
    screen.OnDestroy();
    EXPECT_EQ(screen.Recorder(), nullptr);
  }
  const auto probe = Probe(folder.Path() / "M1_20260102 235958.mp3");
  ASSERT_FALSE(probe.empty());
  EXPECT_EQ(probe.at("TAG:encoder"), "LAME3.100");
}

TEST(RecordingScreen, WithoutACaptureDeviceRecordingIsOff) {
  audio::MemoryCaptureOptions options;
  // With no capture device, SetSettings creates no recorder and turns RecordingEnabled back to 0.
  options.captureDevices = 0;
  audio::MemoryCapture capture(options);
  TempFolder folder;
  CSongSelectDlg screen;
  screen.SetSettings({}, {}, Recording(folder.Path()), 1);
  EXPECT_EQ(screen.Recorder(), nullptr);
  EXPECT_EQ(screen.Settings().RecordingEnabled, 0);
}

TEST(RecordingScreen, AFileThatCannotBeOpenedFreesTheCaptureThePressStarted) {
  audio::MemoryCapture capture(RecorderRig::Stepped());
  TempFolder folder;
  system::RecordingMessageBoxes boxes;
  RecordingOwner owner({2026, 1, 1, 1, 0, 0, 0, 0});
  CSongSelectDlg screen;
  screen.SetOwner(&owner);
  // The folder does not exist, so the MP3 that the press names cannot be created.
  screen.SetSettings({}, {}, Recording(folder.Path() / "missing"), 1);
  CWaveRecorderWnd& recorder = *screen.Recorder();
  // No box holds the guests' screen: the failure is silent there, and reported on standard error.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(PressRecordKey(screen));
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(owner.blinks.empty());
  EXPECT_TRUE(boxes.Requests().empty());
  EXPECT_NE(reported.find((folder.Path() / "missing").string()), std::string::npos) << reported;
  // Feeds at most 16 buffers so the capture that the press started can take back its buffers and
  // close; the device must end up closed.
  for (int i = 0; i < 16 && recorder.GetState() != CWaveRecorderWnd::State::Ready; ++i) {
    capture.Feed(1024);
    QCoreApplication::processEvents();
  }
  ProcessEventsUntil([&] { return recorder.GetState() == CWaveRecorderWnd::State::Ready; });
  EXPECT_EQ(recorder.GetState(), CWaveRecorderWnd::State::Ready);
  EXPECT_FALSE(capture.DeviceOpen());
}

}  // namespace
}  // namespace zr::recording_test
