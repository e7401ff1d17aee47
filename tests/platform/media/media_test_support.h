// Test helpers for media: ffmpeg-made material, a recording owner window and a tone meter.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/media/graph.h"
#include "platform/media/owner_window.h"

namespace media_test {

/// Path of a media file made once by ffmpeg with the given arguments (inputs, codecs, format),
/// cached under the build folder by name.
std::string MakeMedia(const std::string& name, const std::string& ffmpegArguments);

/// Common material: test pattern video and sine tones (440 Hz first, 880 Hz second).
std::string Mpeg2TwoAudio(int seconds = 12);   // MPEG-2 program stream, two MP2 audio streams
std::string Mpeg1Plain(int seconds = 6);       // MPEG-1 system stream, one audio stream
std::string AviTwoAudio(int seconds = 6);      // AVI, MPEG-4 video and two PCM audio streams
std::string AviVideoOnly(int seconds = 6);     // AVI without audio
std::string WavTone(int frequency, int seconds = 6);  // mono PCM WAV
std::string WavStereoSplit(int seconds = 6);   // stereo WAV: 440 Hz left, 880 Hz right

std::vector<std::uint8_t> ReadFile(const std::string& path);

/// An owner that records what it is posted.
class RecordingOwner : public media::IOwnerWindow {
 public:
  struct Message {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  void PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
  std::uintptr_t NativeWindow() const override { return 0; }
  void ShowFrame(const media::VideoFrame& frame) override;
  void VideoWindowChanged(const media::VideoWindowState& state) override;

  /// Waits until a message with that wParam arrived (true) or the wait ran out.
  bool WaitFor(unsigned message, std::uintptr_t wParam, std::chrono::milliseconds limit);
  std::vector<Message> Messages();
  int Frames() const { return frames_; }
  media::VideoWindowState LastWindow();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Message> messages_;
  std::atomic<int> frames_{0};
  media::VideoWindowState window_{};
};

/// Listens to what reaches the audio sink and tells which test tone is playing on a channel.
class ToneMeter {
 public:
  /// A tap for media::Renderers::audioTap.
  std::function<void(std::span<const float>, int, int)> Tap();
  /// Forgets what was heard so far.
  void Reset();
  /// 440 or 880 when that tone clearly dominates the last window heard on channel, 0 for
  /// silence or anything else. Waits until enough fresh audio has arrived (false on time-out).
  int Dominant(int channel, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  /// Root mean square of the last window on channel (after waiting for fresh audio).
  double Level(int channel, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  long long SamplesHeard();

 private:
  bool WaitFresh(std::chrono::milliseconds limit, std::vector<float>* window, int channel);
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<float> samples_;  // interleaved, trimmed to the last seconds
  int channels_ = 0, rate_ = 0;
  long long heard_ = 0, freshFrom_ = 0;
};

/// Headless renderers with the meter's tap.
media::Renderers HeadlessWith(ToneMeter& meter);

/// Waits until condition holds, polling; false when limit passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace media_test
