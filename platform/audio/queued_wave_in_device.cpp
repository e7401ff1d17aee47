/*
 * The part of an open capture device shared by its backends: each call checks the closed flag and
 * hands buffer bookkeeping to the CaptureQueue. Starting and stopping the sound are left to the
 * backend's StartSource and StopSource. kOpen is posted on construction, and kClose only once
 * Close has succeeded.
 */
#include "platform/audio/queued_wave_in_device.h"

namespace zr::audio {

CQueuedWaveInDevice::CQueuedWaveInDevice(IWaveInNotifyTarget& target, const PcmFormat& format, double ringSeconds)
    : format_(format),
      queue_(target, static_cast<std::size_t>(ringSeconds * format.avgBytesPerSec), format.blockAlign) {
  queue_.Post(WaveInNotice::kOpen);
}

// A backend stops its own source in its destructor; nothing is posted for a device dropped
// without Close.
CQueuedWaveInDevice::~CQueuedWaveInDevice() = default;

std::uint32_t CQueuedWaveInDevice::PrepareHeader(WaveBuffer& buffer) {
  return closed_ ? kWaveInvalidHandle : queue_.Prepare(buffer);
}

// Not guarded by closed_, so buffers can still be unprepared after Close.
std::uint32_t CQueuedWaveInDevice::UnprepareHeader(WaveBuffer& buffer) { return queue_.Unprepare(buffer); }

std::uint32_t CQueuedWaveInDevice::AddBuffer(WaveBuffer& buffer) {
  return closed_ ? kWaveInvalidHandle : queue_.Add(buffer);
}

std::uint32_t CQueuedWaveInDevice::Start() { return closed_ ? kWaveInvalidHandle : StartSource(); }

std::uint32_t CQueuedWaveInDevice::Reset() {
  if (closed_) return kWaveInvalidHandle;
  // The source is stopped before the buffers are handed back, so no Push can write into a buffer
  // being returned.
  StopSource();
  queue_.ReturnAll();
  return kWaveOk;
}

std::uint32_t CQueuedWaveInDevice::Close() {
  if (closed_) return kWaveInvalidHandle;
  // Close refuses while buffers are queued; the caller must Reset first, and the device stays
  // open.
  if (queue_.Queued() > 0) return kWaveStillPlaying;
  StopSource();
  closed_ = true;
  queue_.Post(WaveInNotice::kClose);
  return kWaveOk;
}

}  // namespace zr::audio
