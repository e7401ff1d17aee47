// A player run with recording on in the venue's settings: the main window starts with its real
// selection screen, the record key goes to the program's main window as a user's key does, and
// the singer comes from an in-memory capture (440 Hz left, 880 Hz right) fed in steps.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <fstream>

#include "app/screen_run.h"
#include "recording/recorder_rig.h"
#include "shared/records/setup_table.h"

using namespace zr::player::testing;

namespace zr::recording_test {
namespace {

constexpr std::size_t kBufferFrames = 1024;  // one 4096-byte capture buffer of 16-bit stereo

void ProcessEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 60000 && !done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RecordingPlayerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    ASSERT_EQ(MakeDefaultSkin(venue_), "");
    venue_.Touch("ZRBack.zrv");
    std::filesystem::create_directories(Folder());
    records::PlayerSettings settings = records::LoadPlayerSettings(venue_.Database());
    settings.Other.RecordingEnabled = 1;
    settings.Other.RecordingFolder = text::FileNameToUtf16(Folder().string());
    ASSERT_TRUE(records::SaveOtherSettings(venue_.Database(), settings.Other));
    venue_.CloseDatabase();
  }
  std::filesystem::path Folder() const { return venue_.Path() / "录音"; }

  /// The record key ('L' of the default key map) pressed and released on the main window.
  static void PressRecordKey(QWidget& window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
  }
  /// Feeds whole capture buffers, letting the recorder's window take each one's notices.
  static void Feed(audio::MemoryCapture& capture, CWaveRecorderWnd& recorder, std::size_t buffers) {
    for (std::size_t i = 0; i < buffers; ++i) {
      capture.Feed(kBufferFrames);
      QCoreApplication::processEvents();
    }
    // Every buffer back with the device again: none holds sound the stop would lose.
    ProcessEventsUntil([&] { return recorder.InFlight() == 12; });
  }
  static void WaitForClose(CWaveRecorderWnd& recorder) {
    ProcessEventsUntil([&] { return recorder.GetState() == CWaveRecorderWnd::State::Ready; });
  }

  TestVenue venue_{"recordingrun"};
  player::SystemTime now_{2026, 12, 3, 16, 1, 2, 3, 0};
  ScreenRunOptions Options() {
    ScreenRunOptions options;
    options.realWindow = true;
    options.machineIdentifier = "ROOM-07";
    options.now = [this] { return now_; };
    return options;
  }
};

TEST_F(RecordingPlayerRun, TwoPressesRecordTheSingerIntoTheNamedMp3) {
  audio::MemoryCaptureOptions captureOptions = RecorderRig::Stepped();
  captureOptions.keepFed = true;
  audio::MemoryCapture capture(captureOptions);
  ScreenRun run(venue_, Options());
  ASSERT_EQ(run.dialog->StartFailure(), CZRPlayerDlg::Failure::None);
  ASSERT_NE(run.window, nullptr);
  ASSERT_NE(run.Select().Recorder(), nullptr);
  CWaveRecorderWnd& recorder = *run.Select().Recorder();

  PressRecordKey(*run.window);
  ASSERT_TRUE(run.Select().RecordingActive());
  EXPECT_TRUE(run.dialog->RecordingPopup().Blinking());
  // The same capture also into a WAVE file on the recorder's other slot, for the exact bytes.
  const auto wave = Folder() / "take.mp3.wav";
  ASSERT_EQ(recorder.StartRecording(1, text::FileNameToUtf16(wave.string())), 1);
  const std::uint64_t before = capture.FedBytes();
  Feed(capture, recorder, 3 * 88200 / kBufferFrames);  // about three seconds
  const std::vector<std::uint8_t> fed = capture.FedData();
  now_.Second = 9;  // the stop's time names nothing
  PressRecordKey(*run.window);
  EXPECT_FALSE(run.Select().RecordingActive());
  EXPECT_FALSE(run.dialog->RecordingPopup().Blinking());
  WaitForClose(recorder);
  ASSERT_EQ(recorder.GetState(), CWaveRecorderWnd::State::Ready);

  // Exactly the two files, the MP3 named after the machine and the time of the first press.
  const auto mp3 = Folder() / "ROOM-07_20261216 010203.mp3";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::filesystem::path>{mp3, wave}));

  const double seconds = static_cast<double>(fed.size() - before) / (88200 * 4);
  const auto probe = Probe(mp3);
  ASSERT_FALSE(probe.empty());
  EXPECT_EQ(probe.at("format_name"), "mp3");
  ExpectRecordingMp3(probe);
  EXPECT_NEAR(std::stod(probe.at("duration")), seconds, 0.05);
  const auto decoded = Decode(mp3, 48000);
  EXPECT_NEAR(ChannelFrequency(decoded, 0, 48000), 440.0, 2.0);
  EXPECT_NEAR(ChannelFrequency(decoded, 1, 48000), 880.0, 2.0);

  const auto waveProbe = Probe(wave);
  EXPECT_EQ(waveProbe.at("codec_name"), "pcm_s16le");
  EXPECT_EQ(waveProbe.at("sample_rate"), "88200");
  EXPECT_EQ(waveProbe.at("channels"), "2");
  const std::vector<std::uint8_t> bytes = ReadAll(wave);
  ASSERT_EQ(bytes.size(), 46 + fed.size() - before);
  EXPECT_TRUE(std::equal(fed.begin() + static_cast<std::ptrdiff_t>(before), fed.end(), bytes.begin() + 46));
}

TEST_F(RecordingPlayerRun, AStopBeforeTheFirstChunkStillGivesATaggedFile) {
  audio::MemoryCapture capture(RecorderRig::Stepped());
  ScreenRun run(venue_, Options());
  ASSERT_NE(run.Select().Recorder(), nullptr);
  CWaveRecorderWnd& recorder = *run.Select().Recorder();
  PressRecordKey(*run.window);
  ASSERT_TRUE(run.Select().RecordingActive());
  Feed(capture, recorder, 1);  // 4096 bytes: less than one chunk of 2 x 1152 frames
  PressRecordKey(*run.window);
  WaitForClose(recorder);

  const auto probe = Probe(Folder() / "ROOM-07_20261216 010203.mp3");
  ASSERT_FALSE(probe.empty());
  EXPECT_EQ(probe.at("codec_name"), "mp3");
  EXPECT_EQ(probe.at("TAG:encoder"), "LAME3.100");
}

}  // namespace
}  // namespace zr::recording_test
