/*
 * Checks CWaveRecorderWnd over the stepped in-memory capture and the pumped host of the recorder
 * rig, reading the results back through ffprobe and ffmpeg. The tests cover MP3 and WAVE output,
 * the choice between them by the name's extension, and the stop sequence of timer and close
 * notice. They also cover failures: of the device, of opening, of writing and of the LAME encoder,
 * the last injected by swapping the loader. They check which failures show a message box and which
 * go only to standard error. A final test drives the real CRecorderWindow with a capture paced by
 * the clock.
 */
#include "player/recording/wave_recorder_wnd.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>

#include "platform/system/text_codec.h"
#include "player/recording/recorder_window.h"
#include "recording/recorder_rig.h"
#include "player/recording/recording_file_name.h"

namespace zr::recording_test {
namespace {

using State = CWaveRecorderWnd::State;
// At 16-bit stereo this is 88200 × 4 = 352800 bytes per second, the avgBytesPerSec checked below.
constexpr int kRate = 88200;

std::u16string Name(const std::filesystem::path& path) { return text::FileNameToUtf16(path.string()); }

// The texts of the message boxes requested so far, in order.
std::vector<std::u16string> Texts(const system::RecordingMessageBoxes& boxes) {
  std::vector<std::u16string> texts;
  for (const auto& request : boxes.Requests()) texts.push_back(request.text);
  return texts;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty duration gives -1, so EXPECT_NEAR fails instead of std::stod throwing.
double Seconds(const std::string& text) { return text.empty() ? -1.0 : std::stod(text); }

TEST(WaveRecorder, Mp3OfTheCapturedToneWithTheRightFormatAndTag) {
  RecorderRig rig;
  ASSERT_TRUE(rig.StartPlayerCapture());
  // After the start, all 12 buffers are queued with the device.
  EXPECT_EQ(rig.recorder.BufferCount(), 12);
  EXPECT_EQ(rig.recorder.InFlight(), 12);
  EXPECT_EQ(rig.recorder.Format().avgBytesPerSec, 352800u);
  const auto file = rig.folder.Path() / "M1_20261216 010203.mp3";
  ASSERT_EQ(rig.recorder.StartRecording(0, Name(file)), 1);
  const std::size_t frames = 2 * kRate;  // whole buffers: nothing is left in flight at the stop
  rig.FeedAndPump(frames);
  rig.StopAndFinish();
  EXPECT_EQ(rig.recorder.GetState(), State::Ready);
  EXPECT_FALSE(rig.recorder.InputFlag());
  EXPECT_TRUE(Texts(rig.messages).empty());

  const auto probe = Probe(file);
  ExpectRecordingMp3(probe);
  // The last partial chunk (under 14 ms) is not encoded.
  EXPECT_NEAR(Seconds(probe.at("duration")), 2.0, 0.05);
  const auto decoded = Decode(file, 48000);
  EXPECT_NEAR(ChannelFrequency(decoded, 0, 48000), 440.0, 2.0);
  EXPECT_NEAR(ChannelFrequency(decoded, 1, 48000), 880.0, 2.0);
}

TEST(WaveRecorder, StopBeforeTheFirstChunkStillGivesATaggedFile) {
  RecorderRig rig;
  ASSERT_TRUE(rig.StartPlayerCapture());
  const auto file = rig.folder.Path() / "short.mp3";
  ASSERT_EQ(rig.recorder.StartRecording(0, Name(file)), 1);
  rig.FeedAndPump(512);  // 2048 bytes: less than one 4608-byte chunk
  rig.StopAndFinish();
  const auto probe = Probe(file);
  EXPECT_EQ(probe.at("codec_name"), "mp3");
  EXPECT_EQ(probe.at("TAG:encoder"), "LAME3.100");
}

TEST(WaveRecorder, NameChoosesTheOutput) {
  struct Case {
    const char* relative;
    bool mp3;
  };
  // Only the last extension counts, in any case. "upper.MP3" encodes. "take.mp3.wav" and "plain"
  // write WAVE, and so does a folder named "in.mp3".
  for (const Case& c : {Case{"upper.MP3", true}, Case{"take.mp3.wav", false}, Case{"in.mp3/take.wav", false},
                        Case{"plain", false}}) {
    SCOPED_TRACE(c.relative);
    RecorderRig rig;
    // Makes the folder so that "in.mp3/take.wav" can be created.
    std::filesystem::create_directories(rig.folder.Path() / "in.mp3");
    ASSERT_TRUE(rig.StartPlayerCapture());
    const auto file = rig.folder.Path() / c.relative;
    ASSERT_EQ(rig.recorder.StartRecording(0, Name(file)), 1);
    EXPECT_EQ(rig.recorder.EncoderLoaded(), c.mp3);
    rig.FeedAndPump(kRate / 4);
    rig.StopAndFinish();
    EXPECT_EQ(Probe(file).at("codec_name"), c.mp3 ? "mp3" : "pcm_s16le");
  }
}

TEST(WaveRecorder, WaveFileHoldsExactlyTheBytesFed) {
  audio::MemoryCaptureOptions options = RecorderRig::Stepped();
  options.keepFed = true;
  RecorderRig rig(options);
  ASSERT_TRUE(rig.StartPlayerCapture());
  const auto file = rig.folder.Path() / "take.mp3.wav";
  ASSERT_EQ(rig.recorder.StartRecording(0, Name(file)), 1);
  // 86 × 1024 frames × 4 bytes = 352256 bytes, kept by keepFed for comparison.
  rig.FeedAndPump(86 * 1024);  // whole buffers: sound still in flight at the stop is not recorded
  const std::vector<std::uint8_t> fed = rig.capture.FedData();
  rig.StopAndFinish();
  const auto probe = Probe(file);
  EXPECT_EQ(probe.at("codec_name"), "pcm_s16le");
  EXPECT_EQ(probe.at("sample_rate"), "88200");
  EXPECT_EQ(probe.at("channels"), "2");
  const std::vector<std::uint8_t> bytes = ReadAll(file);
  // The file is a 46-byte header followed by the fed bytes unchanged: 352256 + 46 = 352302 bytes.
  ASSERT_EQ(bytes.size(), 46 + fed.size());
  EXPECT_TRUE(std::equal(fed.begin(), fed.end(), bytes.begin() + 46));
}

TEST(WaveRecorder, KeyWhileStoppingStartsNothingUntilTheDeviceHasClosed) {
  RecorderRig rig;
  ASSERT_TRUE(rig.StartPlayerCapture());
  ASSERT_EQ(rig.recorder.StartRecording(0, Name(rig.folder.Path() / "a.mp3")), 1);
  rig.FeedAndPump(kRate / 2);
  rig.recorder.Stop();
  EXPECT_EQ(rig.recorder.GetState(), State::Stopping);
  // Stop asks for kStopTimer at 1000 ms; PumpedHost only notes it, so the test fires it itself.
  EXPECT_EQ(rig.host.timers.at(CWaveRecorderWnd::kStopTimer), 1000);
  // While Stopping, a new capture is refused with 0.
  EXPECT_EQ(rig.recorder.StartCapture(1, kRate, 16), 0);
  EXPECT_TRUE(rig.recorder.SlotOpen(0));  // the running close keeps its file
  // Timer 1 closes the capture; until the close notice is taken the recorder is not ready.
  rig.recorder.OnTimer(CWaveRecorderWnd::kStopTimer);
  EXPECT_FALSE(rig.recorder.SlotOpen(0));
  EXPECT_EQ(rig.recorder.StartCapture(1, kRate, 16), 0);
  // Taking the close notice makes the recorder Ready and kills the timer.
  rig.host.Pump(rig.recorder);
  EXPECT_EQ(rig.recorder.GetState(), State::Ready);
  EXPECT_TRUE(rig.host.timers.empty());
  ASSERT_EQ(rig.recorder.StartCapture(1, kRate, 16), 1);
  ASSERT_EQ(rig.recorder.StartRecording(0, Name(rig.folder.Path() / "b.mp3")), 1);
  rig.FeedAndPump(kRate / 2);
  rig.StopAndFinish();
  // The starts refused while stopping cut nothing from the first file.
  EXPECT_NEAR(Seconds(Probe(rig.folder.Path() / "a.mp3").at("duration")), 0.5, 0.05);
  EXPECT_NEAR(Seconds(Probe(rig.folder.Path() / "b.mp3").at("duration")), 0.5, 0.05);
}

TEST(WaveRecorder, DestroyedMidRecordingFinishesTheFile) {
  // The folder lives outside the rig, so the file outlasts the rig's own folder and can be read
  // after the rig and its recorder are destroyed at the brace.
  TempFolder keep("kept");
  const auto file = keep.Path() / "left.mp3";
  {
    RecorderRig rig;
    ASSERT_TRUE(rig.StartPlayerCapture());
    ASSERT_EQ(rig.recorder.StartRecording(0, Name(file)), 1);
    // kRate frames are one second, the duration expected below.
    rig.FeedAndPump(kRate);
  }
  const auto probe = Probe(file);
  EXPECT_EQ(probe.at("TAG:encoder"), "LAME3.100");
  EXPECT_NEAR(Seconds(probe.at("duration")), 1.0, 0.05);
}

TEST(WaveRecorder, DeviceAndStartFailures) {
  struct Case {
    const char* name;
    unsigned capture, playback;
    std::uint32_t failOpen, failStart;
    int init, start;
    std::u16string message;
    std::string report;  // on standard error instead of a box
  };
  // A missing capture or playback device fails Init silently. A refused open fails StartCapture
  // and shows a box. A refused start fails StartCapture and is reported only on standard error.
  const Case cases[] = {
      {"no capture device", 0, 1, 0, 0, 0, 0, u"", ""},
      {"no playback device", 1, 0, 0, 0, 0, 0, u"", ""},
      {"open refused", 1, 1, audio::kWaveAllocated, 0, 1, 0, u"WAVEIN:4:The device is already in use. waveInOpen()",
       ""},
      {"start refused", 1, 1, 0, audio::kWaveNoMemory, 1, 0, u"", "WAVEIN:7:Not enough memory. waveInStart()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio::MemoryCaptureOptions options = RecorderRig::Stepped();
    options.captureDevices = c.capture;
    options.playbackDevices = c.playback;
    options.failOpen = c.failOpen;
    options.failStart = c.failStart;
    RecorderRig rig(options);
    EXPECT_EQ(rig.recorder.Init(0, 4096), c.init);
    ::testing::internal::CaptureStderr();
    // StartCapture is tried only when Init succeeded.
    if (c.init) {
      EXPECT_EQ(rig.recorder.StartCapture(1, kRate, 16), c.start);
    }
    const std::string reported = ::testing::internal::GetCapturedStderr();
    if (c.report.empty()) {
      EXPECT_EQ(reported, "");
    } else {
      EXPECT_NE(reported.find(c.report), std::string::npos) << reported;
    }
    // Delivers any notices that the failure posted before the final state is read: Ready after a
    // good Init, Idle otherwise.
    rig.host.Pump(rig.recorder);
    EXPECT_EQ(rig.recorder.GetState(), c.init ? State::Ready : State::Idle);
    EXPECT_FALSE(rig.capture.DeviceOpen());
    EXPECT_FALSE(rig.recorder.HasDevice());
    const auto texts = Texts(rig.messages);
    if (c.message.empty()) {
      EXPECT_TRUE(texts.empty());
    } else {
      EXPECT_EQ(texts, std::vector<std::u16string>{c.message});
    }
  }
  RecorderRig windowless;
  // CreateRecorderWindow then returns false; Init fails with a box.
  windowless.host.failCreate = true;
  EXPECT_EQ(windowless.recorder.Init(0, 4096), 0);
  EXPECT_EQ(Texts(windowless.messages), std::vector<std::u16string>{u"Create window failed"});
}

TEST(WaveRecorder, OutputThatCannotBeOpenedLeavesTheCaptureRunning) {
  struct Case {
    const char* name;
    std::u16string message;
  };
  // An MP3 file that cannot be made fails without a box: the guests' screen is not held by it.
  for (const Case& c : {Case{"x.mp3", u""}, Case{"x.wav", u"Open wave file failed"}}) {
    SCOPED_TRACE(c.name);
    RecorderRig rig;
    ASSERT_TRUE(rig.StartPlayerCapture());
    // The parent folder does not exist, so the file cannot be opened.
    const std::filesystem::path missing = rig.folder.Path() / "missing" / c.name;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rig.recorder.StartRecording(0, Name(missing)), 0);
    const std::string reported = ::testing::internal::GetCapturedStderr();
    if (c.message.empty()) {
      EXPECT_TRUE(Texts(rig.messages).empty());
      EXPECT_NE(reported.find(missing.string()), std::string::npos) << reported;
    } else {
      EXPECT_EQ(Texts(rig.messages), std::vector<std::u16string>{c.message});
    }
    // The failed start leaves the capture running; it keeps cycling all 12 buffers.
    EXPECT_EQ(rig.recorder.GetState(), State::Capturing);
    rig.FeedAndPump(kRate / 10);
    EXPECT_EQ(rig.recorder.InFlight(), 12);
    // Pressing again starts the output on the running capture.
    EXPECT_EQ(rig.recorder.StartRecording(0, Name(rig.folder.Path() / c.name)), 1);
    rig.FeedAndPump(kRate / 4);
    rig.StopAndFinish();
    EXPECT_FALSE(Probe(rig.folder.Path() / c.name).empty());
  }
}

// An encoder whose chunk call fails from the third call on, counting what the recorder asks.
struct CountingEncoder {
  // Plain function pointers carry no state, so the counts are static and reset by the test. A call
  // fails once its count reaches failFrom.
  static inline int encodes = 0, deinits = 0, closes = 0, failFrom = 3;
  static std::uint32_t Encode(lame::BeStream s, std::uint32_t n, const std::int16_t* pcm, std::uint8_t* out,
                              std::uint32_t* written) {
    // The count rises before the check, so calls 1 and 2 encode and call 3 returns the error.
    if (++encodes >= failFrom) return lame::kBeInvalidFormatParameters;
    return lame::beEncodeChunk(s, n, pcm, out, written);
  }
  static std::uint32_t Deinit(lame::BeStream s, std::uint8_t* out, std::uint32_t* written) {
    ++deinits;
    return lame::beDeinitStream(s, out, written);
  }
  static std::uint32_t Close(lame::BeStream s) {
    ++closes;
    return lame::beCloseStream(s);
  }
};

TEST(WaveRecorder, FailedChunkEndsTheEncodingButNotTheCapture) {
  CountingEncoder::encodes = CountingEncoder::deinits = CountingEncoder::closes = 0;
  // SetLameLoader returns the loader it replaces; it is put back at the end so later tests load
  // the built-in functions.
  const lame::LameLoader previous = lame::SetLameLoader([](std::string_view) {
    lame::LameFunctions f = lame::BuiltInLameFunctions();
    f.encodeChunk = &CountingEncoder::Encode;
    f.deinitStream = &CountingEncoder::Deinit;
    f.closeStream = &CountingEncoder::Close;
    return std::make_unique<lame::LameModule>(f);
  });
  RecorderRig rig;
  ASSERT_TRUE(rig.StartPlayerCapture());
  const auto file = rig.folder.Path() / "broken.mp3";
  ASSERT_EQ(rig.recorder.StartRecording(0, Name(file)), 1);
  rig.FeedAndPump(kRate);
  // One second of feeding gives many chunks, yet only 3 encode calls are made. After the failure
  // the recorder stops encoding, closes the stream once and keeps capturing.
  EXPECT_EQ(CountingEncoder::encodes, 3);
  EXPECT_EQ(CountingEncoder::closes, 1);
  EXPECT_EQ(rig.recorder.GetState(), State::Capturing);
  rig.StopAndFinish();
  EXPECT_EQ(CountingEncoder::deinits, 0);  // no encoder call at the close of a released stream
  EXPECT_EQ(CountingEncoder::closes, 1);
  // Only two chunks were encoded, so the file stays small.
  EXPECT_LT(std::filesystem::file_size(file), 2000u);
  lame::SetLameLoader(previous);
}

TEST(WaveRecorder, EncoderThatCannotLoadFailsTheStartQuietly) {
  const lame::LameLoader previous = lame::SetLameLoader([](std::string_view) {
    lame::LameFunctions f = lame::BuiltInLameFunctions();
    // Without the required call the module does not load: StartRecording returns 0 and shows no
    // box.
    f.writeVbrHeader = nullptr;  // required
    return std::make_unique<lame::LameModule>(f);
  });
  RecorderRig rig;
  ASSERT_TRUE(rig.StartPlayerCapture());
  EXPECT_EQ(rig.recorder.StartRecording(0, Name(rig.folder.Path() / "x.mp3")), 0);
  EXPECT_FALSE(rig.recorder.EncoderLoaded());
  EXPECT_TRUE(Texts(rig.messages).empty());
  // Without the optional tag call the recorder tags through beWriteVBRHeader.
  lame::SetLameLoader([](std::string_view) {
    lame::LameFunctions f = lame::BuiltInLameFunctions();
    f.writeInfoTag = nullptr;
    return std::make_unique<lame::LameModule>(f);
  });
  const auto file = rig.folder.Path() / "y.mp3";
  EXPECT_EQ(rig.recorder.StartRecording(0, Name(file)), 1);
  rig.FeedAndPump(kRate / 2);
  rig.StopAndFinish();
  EXPECT_EQ(Probe(file).at("TAG:encoder"), "LAME3.100");
  lame::SetLameLoader(previous);
}

// The file size limit makes writes fail part-way, as a full disk does.
class FileSizeLimit {
 public:
  // The old limit is saved for the destructor. SIGXFSZ is ignored so that a write past the limit
  // returns an error instead of ending the process. Only the soft limit changes.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_;
};

TEST(WaveRecorder, WriteFailingPartWayStopsTheRecording) {
  struct Case {
    const char* name;
    std::string report;
  };
  // Neither shows a box: the recording ends, and a full MP3 file is reported on standard error.
  for (const Case& c : {Case{"full.wav", ""}, Case{"full.mp3", "Output file write error"}}) {
    SCOPED_TRACE(c.name);
    RecorderRig rig;
    ASSERT_TRUE(rig.StartPlayerCapture());
    const auto file = rig.folder.Path() / c.name;
    ASSERT_EQ(rig.recorder.StartRecording(0, Name(file)), 1);
    ::testing::internal::CaptureStderr();
    {
      // Feeds until the recorder leaves Capturing, at most 200 buffers, with writes capped at
      // 20000 bytes.
      FileSizeLimit limit(20000);
      for (int i = 0; i < 200 && rig.recorder.GetState() == State::Capturing; ++i) rig.FeedAndPump(1024);
      EXPECT_EQ(rig.recorder.GetState(), State::Stopping);
      EXPECT_EQ(rig.recorder.InFlight(), 11);
      rig.StopAndFinish();
    }
    EXPECT_EQ(rig.recorder.GetState(), State::Ready);
    const std::string reported = ::testing::internal::GetCapturedStderr();
    // The limit held: nothing was written past it.
    EXPECT_LE(std::filesystem::file_size(file), 20000u);
    EXPECT_TRUE(Texts(rig.messages).empty());
    if (!c.report.empty()) {
      EXPECT_NE(reported.find(c.report), std::string::npos) << reported;
    }
  }
}

TEST(WaveRecorder, TwoRecordingsInOneSecondKeepBothFiles) {
  TempFolder folder;
  const zr::player::SystemTime now{2026, 12, 3, 16, 1, 2, 3, 0};
  // The trailing slash lets RecordingFileName append the name directly.
  const std::u16string folderText = text::FileNameToUtf16(folder.Path().string() + "/");
  const std::u16string first = RecordingFileName(folderText, "M7", now);
  EXPECT_EQ(text::Utf16ToFileName(first), folder.Path().string() + "/M7_20261216 010203.mp3");
  // One byte is enough to take the name, so the next call picks " (2)".
  std::ofstream(text::Utf16ToFileName(first)) << "x";
  const std::u16string second = RecordingFileName(folderText, "M7", now);
  EXPECT_EQ(text::Utf16ToFileName(second), folder.Path().string() + "/M7_20261216 010203 (2).mp3");
}

// The window on the UI thread: notices from the clock-paced capture thread, and timer 1.
TEST(RecorderWindow, RecordsFromTheCaptureThreadAndClosesOnTheTimer) {
  system::RecordingMessageBoxes messages;
  audio::MemoryCapture capture;  // the tone at clock pace
  TempFolder folder;
  const auto file = folder.Path() / "live.mp3";
  // The real window delivers the capture thread's notices and timer 1 on this thread.
  CRecorderWindow window;
  CWaveRecorderWnd& recorder = window.Recorder();
  ASSERT_EQ(recorder.Init(0, 4096), 1);
  ASSERT_EQ(recorder.StartCapture(1, kRate, 16), 1);
  ASSERT_EQ(recorder.StartRecording(0, Name(file)), 1);
  // Processes events in 20 ms slices until `done` holds or `ms` pass.
  const auto runFor = [](int ms, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  // 352800 / 2 bytes is half a second of sound at the clock's pace.
  runFor(60000, [&] { return capture.FedBytes() >= 352800u / 2; });
  recorder.Stop();
  runFor(60000, [&] { return recorder.GetState() == CWaveRecorderWnd::State::Ready; });
  ASSERT_EQ(recorder.GetState(), CWaveRecorderWnd::State::Ready);
  const auto probe = Probe(file);
  EXPECT_EQ(probe.at("TAG:encoder"), "LAME3.100");
  // A loose bound, because how much sound reaches the file depends on the clock and the thread.
  EXPECT_GT(Seconds(probe.at("duration")), 0.2);
  EXPECT_TRUE(messages.Requests().empty());
}

}  // namespace
}  // namespace zr::recording_test
