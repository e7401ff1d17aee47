// Inside the capture devices: the queued buffers and the ring that keeps sound while no buffer is
// queued. A source (the ALSA thread, the in-memory clock or a test's steps) pushes frames; they
// fill the queued buffers in order, and each full buffer goes back to its owner as a data notice.
// Only the stand-in's own files include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio/wave_in.h"

namespace zr::audio {

class CaptureQueue {
 public:
  /// `ringBytes` is rounded down to whole frames of `blockAlign` bytes.
  CaptureQueue(IWaveInNotifyTarget& target, std::size_t ringBytes, std::uint32_t blockAlign);

  std::uint32_t Prepare(WaveBuffer& buffer);
  std::uint32_t Unprepare(WaveBuffer& buffer);
  /// Queues the buffer and fills it at once from what the ring holds.
  std::uint32_t Add(WaveBuffer& buffer);
  /// New sound from the source.
  void Push(const std::uint8_t* data, std::size_t bytes);
  /// Returns every queued buffer with what it holds and empties the ring.
  void ReturnAll();
  std::size_t Queued() const;
  /// Bytes the ring had to drop because no buffer came back in time.
  std::uint64_t DroppedBytes() const;
  /// Posts a notice in order with the data notices.
  void Post(WaveInNotice notice);

 private:
  void FillFrontLocked(const std::uint8_t*& data, std::size_t& bytes);
  void DrainRingLocked();
  void ReturnFrontLocked();

  IWaveInNotifyTarget& target_;
  const std::uint32_t blockAlign_;
  mutable std::mutex mutex_;
  std::deque<WaveBuffer*> queued_;
  std::vector<std::uint8_t> ring_;
  std::size_t ringStart_ = 0, ringUsed_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace zr::audio
