/*
 * Test helpers that stand in for the graph's owner and audio output. RecordingOwner keeps every
 * posted message under a mutex and wakes threads waiting for one. ToneMeter hands out a tap that
 * the headless audio renderer feeds with interleaved float samples. The tap keeps a rolling buffer
 * of recent audio, counts the frames heard and, once asked, captures the audio from its first
 * non-silent frame. The waits judge 4096-frame windows by Goertzel power at 440, 660 and 880 Hz.
 */
#include "platform/media/test_probes.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace media {

// ---- RecordingOwner ----

void RecordingOwner::PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back({message, wParam, lParam});
  }
  // Waiters are woken only after the lock is released, so they can take it at once.
  arrived_.notify_all();
}

void RecordingOwner::ShowFrame(const VideoFrame&) { ++frames_; }

void RecordingOwner::VideoWindowChanged(const VideoWindowState& state) {
  std::lock_guard lock(mutex_);
  window_ = state;
}

VideoWindowState RecordingOwner::LastWindow() {
  std::lock_guard lock(mutex_);
  return window_;
}

bool RecordingOwner::WaitFor(unsigned message, std::uintptr_t wParam, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The scan covers every message kept since the last Forget, including ones posted before this
  // call.
  return arrived_.wait_for(lock, limit, [&] {
    for (const auto& m : messages_)
      if (m.message == message && m.wParam == wParam) return true;
    return false;
  });
}

void RecordingOwner::Forget() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

std::vector<RecordingOwner::Message> RecordingOwner::Messages() {
  std::lock_guard lock(mutex_);
  return messages_;
}

// ---- ToneMeter ----

std::function<void(std::span<const float>, int, int)> ToneMeter::Tap() {
  return [this](std::span<const float> samples, int channels, int rate) {
    {
      std::lock_guard lock(mutex_);
      // A change of channel count or rate drops the buffered samples, since they would be read
      // with the wrong stride.
      if (channels != channels_ || rate != rate_) {
        samples_.clear();
        channels_ = channels;
        rate_ = rate;
      }
      samples_.insert(samples_.end(), samples.begin(), samples.end());
      if (catching_) {
        auto from = samples.begin();
        if (onset_.empty())
          from = std::find_if(samples.begin(), samples.end(), [](float v) { return std::fabs(v) > 0.01f; });
        // Whole frames only: the onset starts at the first channel of its frame.
        if (from != samples.end()) from -= (from - samples.begin()) % std::max(1, channels);
        if (onset_.empty()) silentFrames_ += (from - samples.begin()) / std::max(1, channels);
        onset_.insert(onset_.end(), from, samples.end());
        // Catching stops once more than ten seconds of onset audio is held.
        if (onset_.size() > static_cast<std::size_t>(rate) * channels * 10) catching_ = false;
      }
      const std::size_t keep = static_cast<std::size_t>(rate) * channels;  // one second
      // The buffer is cut back to its last second whenever it grows past two seconds. At 48000 Hz
      // stereo, that keeps 96000 samples once it holds more than 192000.
      if (samples_.size() > 2 * keep) samples_.erase(samples_.begin(), samples_.end() - keep);
      heard_ += static_cast<long long>(samples.size()) / std::max(1, channels);
    }
    arrived_.notify_all();
  };
}

void ToneMeter::Reset() {
  std::lock_guard lock(mutex_);
  freshFrom_ = heard_;
}

long long ToneMeter::SamplesHeard() {
  std::lock_guard lock(mutex_);
  return heard_;
}

bool ToneMeter::WaitFresh(std::chrono::milliseconds limit, std::vector<float>* window, int channel) {
  std::unique_lock lock(mutex_);
  // 400 ms of audio after the reset lets any switch settle; the last 4096 frames are judged.
  const bool fresh = arrived_.wait_for(lock, limit, [&] {
    // rate_ * 4 / 10 frames is 400 ms, for example 19200 frames at 48000 Hz.
    return rate_ > 0 && heard_ - freshFrom_ >= rate_ * 4 / 10 &&
           samples_.size() >= static_cast<std::size_t>(4096 * channels_);
  });
  // The call fails on timeout and for a channel the stream does not have, and then leaves window
  // untouched.
  if (!fresh || channel >= channels_) return false;
  window->clear();
  // The loop starts at the chosen channel's sample in the first of the last 4096 frames and steps
  // one frame at a time.
  for (std::size_t i = samples_.size() - 4096 * channels_ + channel; i < samples_.size(); i += channels_)
    window->push_back(samples_[i]);
  return true;
}

bool ToneMeter::HearsWithin(int channel, int tone, std::chrono::milliseconds limit, int* last) {
  const auto end = std::chrono::steady_clock::now() + limit;
  long long from;
  {
    std::lock_guard lock(mutex_);
    from = heard_;
  }
  // The value stays -1 when no window was judged before the limit.
  if (last) *last = -1;
  std::unique_lock lock(mutex_);
  long long judged = from;
  for (;;) {
    // Each window is 4096 frames heard after the call, and judged once.
    const bool fresh = arrived_.wait_until(lock, end, [&] {
      // At least 1024 new frames are needed between judgments, so consecutive windows share up to
      // 3072 frames.
      return rate_ > 0 && channel < channels_ && heard_ - from >= 4096 && heard_ - judged >= 1024 &&
             samples_.size() >= static_cast<std::size_t>(4096 * channels_);
    });
    if (!fresh) return false;
    judged = heard_;
    std::vector<float> window;
    for (std::size_t i = samples_.size() - 4096 * channels_ + channel; i < samples_.size(); i += channels_)
      window.push_back(samples_[i]);
    const int heardTone = ToneOf(window, rate_);
    if (last) *last = heardTone;
    if (heardTone == tone) return true;
  }
}

void ToneMeter::CatchOnset() {
  std::lock_guard lock(mutex_);
  onset_.clear();
  silentFrames_ = 0;
  catching_ = true;
}

std::vector<int> ToneMeter::OnsetTones(int channel, int pieces, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const auto enough = [&] {
    // Each piece is a tenth of a second, for example 4800 frames at 48000 Hz.
    return rate_ > 0 && onset_.size() >= static_cast<std::size_t>(rate_ / 10) * channels_ * pieces;
  };
  if (!arrived_.wait_for(lock, limit, enough) || channel >= channels_) return {};
  std::vector<int> tones;
  const std::size_t piece = static_cast<std::size_t>(rate_ / 10);
  for (int p = 0; p < pieces; ++p) {
    std::vector<float> window;
    // Pieces are consecutive and are counted from the first frame of the onset.
    for (std::size_t f = p * piece; f < (p + 1) * piece; ++f) window.push_back(onset_[f * channels_ + channel]);
    tones.push_back(ToneOf(window, rate_));
  }
  return tones;
}

double ToneMeter::SilenceBeforeOnset() {
  std::lock_guard lock(mutex_);
  return rate_ > 0 ? static_cast<double>(silentFrames_) / rate_ : 0;
}

namespace {
// The Goertzel recurrence gives the signal's power at one frequency without a full transform.
double Goertzel(const std::vector<float>& x, double frequency, int rate) {
  const double w = 2 * M_PI * frequency / rate;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}
}  // namespace

int DominantTone(std::span<const float> samples, int rate) {
  const int tones[] = {440, 660, 880};
  double power[3];
  const std::vector<float> window(samples.begin(), samples.end());
  for (int i = 0; i < 3; ++i) power[i] = Goertzel(window, tones[i], rate);
  for (int i = 0; i < 3; ++i) {
    bool dominates = true;
    for (int j = 0; j < 3; ++j)
      if (j != i && !(power[i] > 20 * power[j])) dominates = false;
    if (dominates) return tones[i];
  }
  return 0;
}

int ToneOf(std::span<const float> samples, int rate) {
  double energy = 0;
  for (float v : samples) energy += double(v) * v;
  // A mean square below 1e-6 (an RMS of 0.001) counts as silence, so 0 means either silence or no
  // clear tone.
  if (samples.empty() || energy / samples.size() < 1e-6) return 0;  // silence
  return DominantTone(samples, rate);
}

int ToneMeter::Dominant(int channel, std::chrono::milliseconds limit) {
  std::vector<float> window;
  // The result is -1 on timeout or for a missing channel, which keeps it apart from 0 (silence or
  // no tone).
  if (!WaitFresh(limit, &window, channel)) return -1;
  int rate;
  {
    std::lock_guard lock(mutex_);
    rate = rate_;
  }
  return ToneOf(window, rate);
}

double ToneMeter::Level(int channel, std::chrono::milliseconds limit) {
  std::vector<float> window;
  if (!WaitFresh(limit, &window, channel)) return -1;
  double energy = 0;
  for (float v : window) energy += double(v) * v;
  // The result is the RMS level of the last 4096 frames of the channel.
  return std::sqrt(energy / window.size());
}

Renderers HeadlessWith(ToneMeter& meter) {
  Renderers renderers;
  renderers.output = Renderers::Output::Headless;
  renderers.audioTap = meter.Tap();
  return renderers;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The condition is polled every 20 ms, and the call gives up once the limit has passed.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace media
