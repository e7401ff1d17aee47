/*
 * Provides an in-memory capture system. MemoryCapture builds a shared MemoryCaptureState holding
 * the options, a CMemoryWaveInSystem and the open device, and installs that state process-wide
 * until it is destroyed. Opening through the system creates a CMemoryWaveInDevice that registers
 * itself in the state. Once started, the device makes a tone or the given sample bytes, either on
 * its own clock thread or on Feed calls, and pushes them into its queue. The counters and the
 * device pointer are guarded by the state's mutex, which ProduceLocked needs held.
 */
#include "platform/audio/memory_capture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/audio/queued_wave_in_device.h"
#include "platform/system/byte_order.h"

namespace zr::audio {

class CMemoryWaveInDevice;

// Derives from enable_shared_from_this so Open can hand each device a shared_ptr that keeps this
// state alive for the device's whole life.
struct MemoryCaptureState : std::enable_shared_from_this<MemoryCaptureState> {
  explicit MemoryCaptureState(MemoryCaptureOptions o) : options(std::move(o)) {}
  const MemoryCaptureOptions options;
  std::unique_ptr<IWaveInSystem> system;  // answers for this state; holds no reference to it
  mutable std::mutex mutex;
  CMemoryWaveInDevice* device = nullptr;  // the open device, if any
  std::uint64_t fedBytes = 0;
  // The dropped count saved by the last device when it closed, so DroppedBytes still answers after
  // the close.
  std::uint64_t lastDropped = 0;
  std::vector<std::uint8_t> fedData;
};

namespace {

std::mutex g_install_mutex;
std::shared_ptr<MemoryCaptureState> g_installed;

}  // namespace

class CMemoryWaveInDevice final : public CQueuedWaveInDevice {
 public:
  // Registers itself under the mutex so Feed, DroppedBytes and DeviceOpen can reach it.
  CMemoryWaveInDevice(std::shared_ptr<MemoryCaptureState> state, IWaveInNotifyTarget& target, const PcmFormat& format)
      : CQueuedWaveInDevice(target, format, state->options.ringSeconds), state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    state_->device = this;
  }
  ~CMemoryWaveInDevice() override {
    // Joins the clock thread before deregistering; otherwise that thread could still call
    // ProduceLocked on a device being destroyed.
    StopSource();
    std::lock_guard lock(state_->mutex);
    state_->lastDropped = Queue().DroppedBytes();
    // Clears the pointer only if it still names this device.
    if (state_->device == this) state_->device = nullptr;
  }

  /// Makes `frames` frames of sound and pushes them; the state's mutex is held.
  std::size_t ProduceLocked(std::size_t frames) {
    // Before Start, or after Stop, nothing is made, so Feed returns 0.
    if (!started_) return 0;
    const PcmFormat& format = Format();
    const MemoryCaptureOptions& options = state_->options;
    // Zero-filled, which is already silence for 16-bit; the 8-bit branch below overwrites the tail
    // with 128.
    scratch_.assign(frames * format.blockAlign, 0);
    std::uint8_t* out = scratch_.data();
    if (!options.samples.empty()) {
      // Byte offset of the next frame in the samples, e.g. position 100 frames with blockAlign 4
      // gives byte 400.
      const std::size_t offset = static_cast<std::size_t>(position_) * format.blockAlign;
      if (offset < options.samples.size()) {
        // Copies at most what remains of the samples; the rest of the buffer stays silence.
        const std::size_t part = std::min(scratch_.size(), options.samples.size() - offset);
        std::copy_n(options.samples.begin() + static_cast<std::ptrdiff_t>(offset), part, out);
      }
      // Silence after the samples: zero for 16-bit, the mid value for 8-bit.
      if (format.bitsPerSample == 8)
        for (std::size_t i = options.samples.size() > offset ? options.samples.size() - offset : 0; i < scratch_.size(); ++i)
          out[i] = 128;
    } else {
      // Channel 0 uses leftHz and any other channel rightHz. With amplitude 0.5 at a peak, 8-bit
      // gives lround(191.5) = 192 and 16-bit gives lround(16383.5) = 16384.
      for (std::size_t frame = 0; frame < frames; ++frame) {
        // Time is taken from the absolute frame position, so the sine continues without a jump
        // across calls.
        const double t = static_cast<double>(position_ + frame) / format.samplesPerSec;
        for (std::uint16_t channel = 0; channel < format.channels; ++channel) {
          const double hz = channel == 0 ? options.leftHz : options.rightHz;
          const double value = options.amplitude * std::sin(2.0 * std::numbers::pi * hz * t);
          if (format.bitsPerSample == 8) {
            *out++ = static_cast<std::uint8_t>(std::lround(128.0 + 127.0 * value));
          } else {
            // Negative samples go through int16 to their two's-complement bits, then are stored
            // little-endian.
            zr::system::StoreLe16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(32767.0 * value))));
            out += 2;
          }
        }
      }
    }
    position_ += frames;
    state_->fedBytes += scratch_.size();
    if (options.keepFed) state_->fedData.insert(state_->fedData.end(), scratch_.begin(), scratch_.end());
    Queue().Push(scratch_.data(), scratch_.size());
    return frames;
  }

 protected:
  std::uint32_t StartSource() override {
    // A configured failure is returned before anything changes, so the device stays unstarted.
    if (state_->options.failStart != kWaveOk) return state_->options.failStart;
    std::unique_lock lock(state_->mutex);
    // A second Start is a no-op.
    if (started_) return kWaveOk;
    started_ = true;
    quit_ = false;
    // In stepped mode no thread runs, and sound comes only from Feed.
    if (!state_->options.stepped) clock_ = std::thread([this] { RunClock(); });
    return kWaveOk;
  }

  // Sets the flags under the mutex but joins outside it, because RunClock holds that mutex while
  // producing and would never get to exit.
  void StopSource() override {
    {
      std::lock_guard lock(state_->mutex);
      started_ = false;
      quit_ = true;
    }
    wake_.notify_all();
    if (clock_.joinable()) clock_.join();
  }

 private:
  // Clock pace: every 10 ms the frames that are due since the start.
  void RunClock() {
    // Frames are owed by elapsed time since this start, so a late wakeup catches up. For example,
    // 25 ms at 44100 Hz gives 1102 frames due, minus those already produced.
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t produced = 0;
    std::unique_lock lock(state_->mutex);
    while (!quit_) {
      // Waiting releases the mutex, so Feed and the accessors can run in between.
      wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return quit_; });
      if (quit_) break;
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const auto due = static_cast<std::uint64_t>(seconds * Format().samplesPerSec);
      if (due > produced) produced += ProduceLocked(static_cast<std::size_t>(due - produced));
    }
  }

  std::shared_ptr<MemoryCaptureState> state_;
  bool started_ = false;  // guarded by the state's mutex
  bool quit_ = false;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> scratch_;
  std::condition_variable wake_;
  std::thread clock_;
};

namespace {

class CMemoryWaveInSystem final : public IWaveInSystem {
 public:
  explicit CMemoryWaveInSystem(MemoryCaptureState& state) : state_(&state) {}
  unsigned CaptureDeviceCount() override { return state_->options.captureDevices; }
  unsigned PlaybackDeviceCount() override { return state_->options.playbackDevices; }
  std::uint32_t Open(unsigned device, const PcmFormat& format, IWaveInNotifyTarget& target,
                     std::unique_ptr<IWaveInDevice>& opened) override {
    opened.reset();
    // ~0u passes the index check; the next line still rejects it when there are no capture
    // devices.
    if (device != ~0u && device >= state_->options.captureDevices) return kWaveBadDeviceId;
    if (state_->options.captureDevices == 0) return kWaveBadDeviceId;
    if (state_->options.failOpen != kWaveOk) return state_->options.failOpen;
    // Only tag 1 is accepted, with 8 or 16 bits, 1 or 2 channels and a nonzero rate.
    if (format.formatTag != 1 || (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels < 1 ||
        format.channels > 2 || format.samplesPerSec == 0)
      return kWaveBadFormat;
    {
      std::lock_guard lock(state_->mutex);
      // A second open while one device is registered fails with kWaveAllocated.
      if (state_->device) return kWaveAllocated;
    }
    // shared_from_this works here because every state comes from make_shared in MakeState.
    opened = std::make_unique<CMemoryWaveInDevice>(state_->shared_from_this(), target, format);
    return kWaveOk;
  }

 private:
  MemoryCaptureState* state_;
};

std::shared_ptr<MemoryCaptureState> MakeState(MemoryCaptureOptions options) {
  auto state = std::make_shared<MemoryCaptureState>(std::move(options));
  state->system = std::make_unique<CMemoryWaveInSystem>(*state);
  return state;
}

}  // namespace

// Keeps the previously installed state so the destructor can restore it, letting nested captures
// unwind in reverse order.
MemoryCapture::MemoryCapture(MemoryCaptureOptions options)
    : state_(MakeState(std::move(options))) {
  std::lock_guard lock(g_install_mutex);
  previous_ = std::exchange(g_installed, state_);
}

MemoryCapture::~MemoryCapture() {
  std::lock_guard lock(g_install_mutex);
  g_installed = std::move(previous_);
}

std::size_t MemoryCapture::Feed(std::size_t frames) {
  std::lock_guard lock(state_->mutex);
  // Takes the mutex that ProduceLocked requires.
  return state_->device ? state_->device->ProduceLocked(frames) : 0;
}

std::uint64_t MemoryCapture::FedBytes() const {
  std::lock_guard lock(state_->mutex);
  return state_->fedBytes;
}

std::vector<std::uint8_t> MemoryCapture::FedData() const {
  std::lock_guard lock(state_->mutex);
  return state_->fedData;
}

std::uint64_t MemoryCapture::DroppedBytes() const {
  std::lock_guard lock(state_->mutex);
  // An open device answers with its live count, otherwise the count saved by the last one closed.
  return state_->device ? state_->device->Queue().DroppedBytes() : state_->lastDropped;
}

bool MemoryCapture::DeviceOpen() const {
  std::lock_guard lock(state_->mutex);
  return state_->device != nullptr;
}

IWaveInSystem& MemoryCapture::System() { return *state_->system; }

// An installed MemoryCapture wins. Otherwise the environment is read once per process, and the
// state made from it lives until exit.
IWaveInSystem* InstalledMemoryCapture() {
  {
    std::lock_guard lock(g_install_mutex);
    if (g_installed) return g_installed->system.get();
  }
  static std::once_flag once;
  static std::shared_ptr<MemoryCaptureState> fromEnvironment;
  std::call_once(once, [] {
    const char* capture = std::getenv("ZR_CAPTURE");
    if (capture && std::string_view(capture) == "memory") fromEnvironment = MakeState(MemoryCaptureOptions{});
  });
  return fromEnvironment ? fromEnvironment->system.get() : nullptr;
}

}  // namespace zr::audio
