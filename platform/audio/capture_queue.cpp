/*
 * Hands captured bytes to caller buffers in the order those buffers were added, and holds the
 * overflow in a fixed ring while no buffer waits. Push first fills the front buffers directly and
 * rings only what remains; Add drains the ring into a newly queued buffer. Each full buffer leaves
 * the queue marked done and is posted as a data notice while the mutex is held. Every public
 * method takes the one mutex.
 */
#include "platform/audio/capture_queue.h"

#include <algorithm>
#include <cstring>

namespace zr::audio {

CaptureQueue::CaptureQueue(IWaveInNotifyTarget& target, std::size_t ringBytes, std::uint32_t blockAlign)
    : target_(target), blockAlign_(std::max<std::uint32_t>(blockAlign, 1)) {
  // The ring holds whole frames, at least one: ringBytes 1000 or 1001 with blockAlign 4 gives 1000
  // bytes, and 2 gives 4.
  ring_.resize(std::max<std::size_t>(ringBytes / blockAlign_, 1) * blockAlign_);
}

std::uint32_t CaptureQueue::Prepare(WaveBuffer& buffer) {
  if (!buffer.data || buffer.bufferLength == 0) return kWaveInvalidParameter;
  std::lock_guard lock(mutex_);
  buffer.flags |= kWavePrepared;
  return kWaveOk;
}

std::uint32_t CaptureQueue::Unprepare(WaveBuffer& buffer) {
  std::lock_guard lock(mutex_);
  if (buffer.flags & kWaveInQueue) return kWaveStillPlaying;
  buffer.flags &= ~kWavePrepared;
  return kWaveOk;
}

std::uint32_t CaptureQueue::Add(WaveBuffer& buffer) {
  std::lock_guard lock(mutex_);
  if (!(buffer.flags & kWavePrepared)) return kWaveUnprepared;
  if (buffer.flags & kWaveInQueue) return kWaveStillPlaying;
  // Clears done and the byte count, so a buffer reused after it came back starts empty.
  buffer.flags = (buffer.flags | kWaveInQueue) & ~kWaveDone;
  buffer.bytesRecorded = 0;
  queued_.push_back(&buffer);
  // Sound that arrived while no buffer waited goes out first, so the stream stays in order.
  DrainRingLocked();
  return kWaveOk;
}

void CaptureQueue::Push(const std::uint8_t* data, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  FillFrontLocked(data, bytes);
  if (bytes == 0) return;
  // Nobody is taking sound now: keep it, dropping the oldest when the ring is full.
  if (bytes >= ring_.size()) {
    dropped_ += ringUsed_ + (bytes - ring_.size());
    data += bytes - ring_.size();
    bytes = ring_.size();
    ringStart_ = ringUsed_ = 0;
  } else if (ringUsed_ + bytes > ring_.size()) {
    const std::size_t drop = ringUsed_ + bytes - ring_.size();
    dropped_ += drop;
    ringStart_ = (ringStart_ + drop) % ring_.size();
    ringUsed_ -= drop;
  }
  std::size_t end = (ringStart_ + ringUsed_) % ring_.size();
  // Copies in at most two parts, wrapping at the end of the ring.
  while (bytes > 0) {
    const std::size_t part = std::min(bytes, ring_.size() - end);
    std::memcpy(ring_.data() + end, data, part);
    data += part;
    bytes -= part;
    ringUsed_ += part;
    end = (end + part) % ring_.size();
  }
}

void CaptureQueue::FillFrontLocked(const std::uint8_t*& data, std::size_t& bytes) {
  while (bytes > 0 && !queued_.empty()) {
    WaveBuffer& front = *queued_.front();
    // Fills only up to the buffer's length; a full buffer leaves the queue, and the next one takes
    // the rest.
    const std::size_t part = std::min<std::size_t>(bytes, front.bufferLength - front.bytesRecorded);
    std::memcpy(front.data + front.bytesRecorded, data, part);
    front.bytesRecorded += static_cast<std::uint32_t>(part);
    data += part;
    bytes -= part;
    if (front.bytesRecorded == front.bufferLength) ReturnFrontLocked();
  }
}

void CaptureQueue::DrainRingLocked() {
  while (ringUsed_ > 0 && !queued_.empty()) {
    // Takes the contiguous part up to the end of the ring first; the wrapped part follows on the
    // next pass.
    const std::size_t part = std::min(ringUsed_, ring_.size() - ringStart_);
    const std::uint8_t* data = ring_.data() + ringStart_;
    std::size_t left = part;
    FillFrontLocked(data, left);
    const std::size_t taken = part - left;
    ringStart_ = (ringStart_ + taken) % ring_.size();
    ringUsed_ -= taken;
    if (taken == 0) break;
  }
  // An empty ring restarts at 0, so the next push lies in one piece.
  if (ringUsed_ == 0) ringStart_ = 0;
}

void CaptureQueue::ReturnFrontLocked() {
  WaveBuffer* buffer = queued_.front();
  queued_.pop_front();
  buffer->flags = (buffer->flags & ~kWaveInQueue) | kWaveDone;
  // Posted under the lock, so that notices keep the order of the queue.
  target_.PostWaveInNotice(WaveInNotice::kData, buffer);
}

void CaptureQueue::ReturnAll() {
  std::lock_guard lock(mutex_);
  while (!queued_.empty()) ReturnFrontLocked();
  ringStart_ = ringUsed_ = 0;
}

std::size_t CaptureQueue::Queued() const {
  std::lock_guard lock(mutex_);
  return queued_.size();
}

std::uint64_t CaptureQueue::DroppedBytes() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void CaptureQueue::Post(WaveInNotice notice) {
  std::lock_guard lock(mutex_);
  target_.PostWaveInNotice(notice, nullptr);
}

}  // namespace zr::audio
