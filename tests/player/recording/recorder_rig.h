// What the recorder tests share: a host whose notices the test pumps, an in-memory capture fed in
// steps, a temporary folder, and the outside tools that read the files back (ffprobe, ffmpeg).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/memory_capture.h"
#include "platform/system/message_box.h"
#include "player/recording/wave_recorder_wnd.h"

namespace zr::recording_test {

/// The recorder's window in a test: notices wait until Pump, timers are only noted.
class PumpedHost final : public IRecorderHost {
 public:
  bool CreateRecorderWindow() override { return !failCreate; }
  void StartTimer(int id, int milliseconds) override { timers[id] = milliseconds; }
  void KillTimer(int id) override { timers.erase(id); }
  void PostWaveInNotice(audio::WaveInNotice notice, audio::WaveBuffer* buffer) override {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(notice, buffer);
    posted.push_back(notice);
  }
  /// Hands every waiting notice to the recorder, also those its handling posts.
  void Pump(CWaveRecorderWnd& recorder) {
    for (;;) {
      std::pair<audio::WaveInNotice, audio::WaveBuffer*> next;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        next = queue_.front();
        queue_.pop_front();
      }
      recorder.OnWaveInNotice(next.first, next.second);
    }
  }
  bool failCreate = false;
  std::map<int, int> timers;
  std::vector<audio::WaveInNotice> posted;

 private:
  std::mutex mutex_;
  std::deque<std::pair<audio::WaveInNotice, audio::WaveBuffer*>> queue_;
};

/// A unique folder below the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  explicit TempFolder(const std::string& tag = "rig") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() / ("zr_recording_" + std::to_string(::getpid()) + "_" +
                                                      (info ? std::string(info->name()) : "x") + "_" + tag);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Standard output of a command.
inline std::string Run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char block[4096];
  while (std::size_t n = std::fread(block, 1, sizeof block, pipe.get())) out.append(block, n);
  return out;
}

inline std::string Quoted(const std::filesystem::path& path) {
  std::string text = "'";
  for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

/// ffprobe's "key=value" lines for the first audio stream and the format.
inline std::map<std::string, std::string> Probe(const std::filesystem::path& file) {
  const std::string out = Run("ffprobe -v error -select_streams a:0 -show_entries "
                              "stream=codec_name,channels,sample_rate,bit_rate:stream_tags=encoder:"
                              "format=duration,format_name -of default=noprint_wrappers=1 " +
                              Quoted(file) + " 2>/dev/null");
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    if (const std::size_t eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return values;
}

/// What every recording's MP3 is: stereo, 48 kHz, 192 kbit/s, from LAME 3.100.
inline void ExpectRecordingMp3(const std::map<std::string, std::string>& probe) {
  EXPECT_EQ(probe.at("codec_name"), "mp3");
  EXPECT_EQ(probe.at("channels"), "2");
  EXPECT_EQ(probe.at("sample_rate"), "48000");
  EXPECT_EQ(probe.at("bit_rate"), "192000");
  EXPECT_EQ(probe.at("TAG:encoder"), "LAME3.100");
}

/// The file decoded by ffmpeg to 16-bit stereo at `rate`, interleaved.
inline std::vector<std::int16_t> Decode(const std::filesystem::path& file, int rate) {
  const std::string out =
      Run("ffmpeg -v error -i " + Quoted(file) + " -f s16le -ac 2 -ar " + std::to_string(rate) + " - 2>/dev/null");
  std::vector<std::int16_t> samples(out.size() / 2);
  std::memcpy(samples.data(), out.data(), samples.size() * 2);
  return samples;
}

/// The frequency of one channel of interleaved stereo, from its rising zero crossings.
inline double ChannelFrequency(const std::vector<std::int16_t>& stereo, int channel, int rate) {
  std::size_t crossings = 0, first = 0, last = 0;
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t i = 1; i < frames; ++i) {
    if (stereo[(i - 1) * 2 + channel] < 0 && stereo[i * 2 + channel] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

/// A stepped in-memory capture, a pumped host and the recorder over them.
struct RecorderRig {
  explicit RecorderRig(audio::MemoryCaptureOptions options = Stepped()) : capture(std::move(options)) {}
  static audio::MemoryCaptureOptions Stepped() {
    audio::MemoryCaptureOptions options;
    options.stepped = true;
    return options;
  }
  /// Feeds `frames` frames in buffer-sized steps, pumping after each.
  void FeedAndPump(std::size_t frames) {
    const std::size_t step = 1024;
    while (frames > 0) {
      const std::size_t now = std::min(step, frames);
      capture.Feed(now);
      host.Pump(recorder);
      frames -= now;
    }
  }
  /// Stop, then what a device does after it: the buffers still out come back and the close notice.
  void StopAndFinish() {
    recorder.Stop();
    for (int i = 0; i < 64 && recorder.GetState() == CWaveRecorderWnd::State::Stopping; ++i) FeedAndPump(1024);
    host.Pump(recorder);
  }
  /// Init (device 0, 4096 bytes) and the player's capture (stereo, 88200, 16).
  bool StartPlayerCapture() {
    return recorder.Init(0, 4096) == 1 && recorder.StartCapture(1, 88200, 16) == 1;
  }

  system::RecordingMessageBoxes messages;
  audio::MemoryCapture capture;
  PumpedHost host;
  CWaveRecorderWnd recorder{host, &capture.System()};
  TempFolder folder;
};

}  // namespace zr::recording_test
