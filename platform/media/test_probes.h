// Listeners for checking playback without a screen or a sound card: an owner window that records
// what it is posted and a meter that tells which test tone reaches the audio sink. Used by the
// tests and the engine benchmark.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "platform/media/graph.h"
#include "platform/media/owner_window.h"

namespace media {

/// An owner that records what it is posted.
class RecordingOwner : public IOwnerWindow {
 public:
  struct Message {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  void PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
  std::uintptr_t NativeWindow() const override { return 0; }
  void ShowFrame(const VideoFrame& frame) override;
  void VideoWindowChanged(const VideoWindowState& state) override;

  /// Waits until a message with that wParam arrived (true) or the wait ran out.
  bool WaitFor(unsigned message, std::uintptr_t wParam, std::chrono::milliseconds limit);
  std::vector<Message> Messages();
  /// Forgets the messages posted so far.
  void Forget();
  int Frames() const { return frames_; }
  VideoWindowState LastWindow();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Message> messages_;
  std::atomic<int> frames_{0};
  VideoWindowState window_{};
};

/// Listens to what reaches the audio sink and tells which test tone is playing on a channel.
class ToneMeter {
 public:
  /// A tap for Renderers::audioTap.
  std::function<void(std::span<const float>, int, int)> Tap();
  /// Forgets what was heard so far.
  void Reset();
  /// 440, 660 or 880 when that tone clearly dominates the last window heard on channel, 0 for
  /// silence or anything else. Waits until enough fresh audio has arrived (false on time-out).
  int Dominant(int channel, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  /// Root mean square of the last window on channel (after waiting for fresh audio).
  double Level(int channel, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  long long SamplesHeard();
  /// Waits until a window of audio heard entirely after the call holds tone on channel; true
  /// when it came within limit. *last (when given) is what the last window held (-1 none).
  bool HearsWithin(int channel, int tone, std::chrono::milliseconds limit, int* last = nullptr);
  /// From now on the first sound above silence, and the audio after it, is kept.
  void CatchOnset();
  /// What each tenth of a second on channel holds from the first sound after CatchOnset on, for
  /// `pieces` tenths (ToneOf each); waits up to limit for them (empty on time-out).
  std::vector<int> OnsetTones(int channel, int pieces, std::chrono::milliseconds limit);
  /// Seconds of silence heard between CatchOnset and the first sound after it.
  double SilenceBeforeOnset();

 private:
  bool WaitFresh(std::chrono::milliseconds limit, std::vector<float>* window, int channel);
  bool catching_ = false;
  long long silentFrames_ = 0;  // heard while catching, before the first sound
  std::vector<float> onset_;  // interleaved, from the first sound on
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<float> samples_;  // interleaved, trimmed to the last seconds
  int channels_ = 0, rate_ = 0;
  long long heard_ = 0, freshFrom_ = 0;
};

/// Which of the test tones (440, 660, 880 Hz) clearly dominates the samples of one channel; 0 when
/// none does.
int DominantTone(std::span<const float> samples, int rate);

/// What samples of one channel hold: 0 for silence, else DominantTone.
int ToneOf(std::span<const float> samples, int rate);

/// Renderers that keep clock time and show nothing, with the meter's tap.
Renderers HeadlessWith(ToneMeter& meter);

/// Waits until condition holds, polling every 20 ms; false when limit passes first.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace media
