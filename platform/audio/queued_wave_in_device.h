// Inside the capture devices: the part of an open device that both backends share (buffers, ring,
// the close rule and the notices). A backend supplies the source of the sound.
#pragma once

#include <memory>

#include "platform/audio/capture_queue.h"

namespace zr::audio {

class CQueuedWaveInDevice : public IWaveInDevice {
 public:
  /// Keeps `ringSeconds` of sound while no buffer is queued; posts kOpen.
  CQueuedWaveInDevice(IWaveInNotifyTarget& target, const PcmFormat& format, double ringSeconds);
  ~CQueuedWaveInDevice() override;

  std::uint32_t PrepareHeader(WaveBuffer& buffer) override;
  std::uint32_t UnprepareHeader(WaveBuffer& buffer) override;
  std::uint32_t AddBuffer(WaveBuffer& buffer) override;
  std::uint32_t Start() override;
  std::uint32_t Reset() override;
  std::uint32_t Close() override;

  const PcmFormat& Format() const { return format_; }
  CaptureQueue& Queue() { return queue_; }

 protected:
  /// Starts the source; a non-zero result fails Start.
  virtual std::uint32_t StartSource() = 0;
  /// Stops the source; no Push happens after it returns. Called again on a stopped source.
  virtual void StopSource() = 0;

 private:
  const PcmFormat format_;
  CaptureQueue queue_;
  bool closed_ = false;
};

}  // namespace zr::audio
