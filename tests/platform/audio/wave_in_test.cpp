/*
 * Checks capture devices from two wave-in systems, one backed by ALSA and one in memory, through
 * the same IWaveInDevice calls: open, prepare and queue buffers, start, then reset and close.
 * NoticeLog gathers the notices each device posts and lets a test block until enough have arrived.
 * Buffers owns the sample blocks and the headers that point into them. The expected order is one
 * kOpen, one kData for each returned buffer in queue order, and kClose last.
 */
#include "platform/audio/wave_in.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/audio/alsa_capture.h"
#include "platform/audio/memory_capture.h"

namespace zr::audio {
namespace {

// Notices as they arrive, from whatever thread.
class NoticeLog final : public IWaveInNotifyTarget {
 public:
  // Copies bytesRecorded when the notice arrives, so a later change to the header does not alter
  // the logged count; notify_all wakes any WaitFor.
  void PostWaveInNotice(WaveInNotice notice, WaveBuffer* buffer) override {
    std::lock_guard lock(mutex_);
    entries_.push_back({notice, buffer, buffer ? buffer->bytesRecorded : 0});
    changed_.notify_all();
  }
  struct Entry {
    WaveInNotice notice;
    WaveBuffer* buffer;
    std::uint32_t bytes;
  };
  std::vector<Entry> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Returns false if fewer than count entries arrived before the timeout; the predicate also
  // counts notices logged before the call.
  bool WaitFor(std::size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return entries_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

PcmFormat PlayerFormat() { return PcmFormat{1, 2, 88200, 352800, 4, 16, 0}; }

struct Buffers {
  // Each header points into its own block, so neither vector may grow after construction: devices
  // keep the header addresses, and the tests compare notices against &headers[i].
  explicit Buffers(std::size_t count, std::uint32_t bytes) : blocks(count, std::vector<std::uint8_t>(bytes)), headers(count) {
    for (std::size_t i = 0; i < count; ++i) headers[i] = WaveBuffer{blocks[i].data(), bytes};
  }
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<WaveBuffer> headers;
};

TEST(AlsaCapture, NullDeviceReturnsBuffersInOrderAndClosesLast) {
  CAlsaWaveInSystem alsa("null");
  ASSERT_EQ(alsa.CaptureDeviceCount(), 1u);
  EXPECT_EQ(alsa.PlaybackDeviceCount(), 1u);
  NoticeLog log;
  std::unique_ptr<IWaveInDevice> device;
  ASSERT_EQ(alsa.Open(0, PlayerFormat(), log, device), kWaveOk);
  Buffers buffers(6, 4096);
  // Only three buffers are queued before Start, and waiting for four notices makes sure they came
  // back full before the other three are queued.
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(device->PrepareHeader(buffers.headers[i]), kWaveOk);
    ASSERT_EQ(device->AddBuffer(buffers.headers[i]), kWaveOk);
  }
  ASSERT_EQ(device->Start(), kWaveOk);
  ASSERT_TRUE(log.WaitFor(4, std::chrono::seconds(20)));  // open + three full buffers
  // Unpreparing a buffer the device has already returned succeeds.
  EXPECT_EQ(device->UnprepareHeader(buffers.headers[0]), kWaveOk);
  // Reset returns what is queued, with what it holds, in queue order.
  for (std::size_t i = 3; i < 6; ++i) {
    device->PrepareHeader(buffers.headers[i]);
    device->AddBuffer(buffers.headers[i]);
  }
  EXPECT_EQ(device->Reset(), kWaveOk);
  EXPECT_EQ(device->Close(), kWaveOk);
  const auto entries = log.Entries();
  // Eight entries are kOpen, six kData and kClose; only the first three byte counts are checked,
  // because Reset hands back the later buffers with whatever they hold.
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries.front().notice, WaveInNotice::kOpen);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(entries[i + 1].notice, WaveInNotice::kData);
    EXPECT_EQ(entries[i + 1].buffer, &buffers.headers[i]);
    EXPECT_TRUE(buffers.headers[i].flags & kWaveDone);
    if (i < 3) {
      EXPECT_EQ(entries[i + 1].bytes, 4096u);
    }
  }
  EXPECT_EQ(entries.back().notice, WaveInNotice::kClose);
}

TEST(AlsaCapture, UnknownDeviceHasNoneAndSaysWhy) {
  CAlsaWaveInSystem alsa("zr_no_such_pcm");
  EXPECT_EQ(alsa.CaptureDeviceCount(), 0u);
  NoticeLog log;
  std::unique_ptr<IWaveInDevice> device;
  const std::uint32_t code = alsa.Open(0, PlayerFormat(), log, device);
  // A failure from the ALSA layer carries the kWaveAlsaErrorBase bits, and the failed Open leaves
  // device empty and posts no notice.
  EXPECT_TRUE(code & kWaveAlsaErrorBase);
  EXPECT_FALSE(device);
  EXPECT_FALSE(WaveErrorText(code).empty());
  EXPECT_TRUE(log.Entries().empty());
}

TEST(MemoryCapture, RingKeepsTheSoundWhileNoBufferIsQueued) {
  MemoryCaptureOptions options;
  options.stepped = true;
  options.keepFed = true;
  // Feed counts frames at 88200 per second, so the 22050 below is a quarter second and 2 * 88200
  // is two seconds, twice what this ring holds.
  options.ringSeconds = 1.0;
  MemoryCapture capture(options);
  NoticeLog log;
  std::unique_ptr<IWaveInDevice> device;
  ASSERT_EQ(capture.System().Open(0, PlayerFormat(), log, device), kWaveOk);
  ASSERT_EQ(device->Start(), kWaveOk);
  EXPECT_EQ(capture.Feed(22050), 22050u);  // a quarter second with nothing queued
  Buffers buffers(2, 4096);
  for (auto& header : buffers.headers) {
    device->PrepareHeader(header);
    device->AddBuffer(header);
  }
  const auto fed = capture.FedData();
  ASSERT_TRUE(log.WaitFor(3, std::chrono::seconds(1)));
  // Both buffers are filled from the ring in order: block 0 from the first 4096 fed bytes and
  // block 1 from the next 4096.
  EXPECT_TRUE(std::equal(buffers.blocks[0].begin(), buffers.blocks[0].end(), fed.begin()));
  EXPECT_TRUE(std::equal(buffers.blocks[1].begin(), buffers.blocks[1].end(), fed.begin() + 4096));
  // More than the ring holds: the oldest goes.
  capture.Feed(2 * 88200);
  EXPECT_GT(capture.DroppedBytes(), 0u);
  EXPECT_EQ(device->Close(), kWaveOk);
}

TEST(MemoryCapture, CountsFailuresAndBusyDevice) {
  MemoryCaptureOptions options;
  options.failStart = kWaveError;
  MemoryCapture capture(options);
  // Constructing a MemoryCapture makes its system the current one.
  EXPECT_EQ(&CurrentWaveInSystem(), &capture.System());
  NoticeLog log;
  std::unique_ptr<IWaveInDevice> device, second;
  ASSERT_EQ(capture.System().Open(0, PlayerFormat(), log, device), kWaveOk);
  // Device 0 is already held by the first Open, and id 1 is past the only device.
  EXPECT_EQ(capture.System().Open(0, PlayerFormat(), log, second), kWaveAllocated);
  EXPECT_EQ(capture.System().Open(1, PlayerFormat(), log, second), kWaveBadDeviceId);
  EXPECT_EQ(device->Start(), kWaveError);
  Buffers buffers(1, 64);
  device->PrepareHeader(buffers.headers[0]);
  device->AddBuffer(buffers.headers[0]);
  // After the failed Start the buffer stays queued, so unpreparing it and closing are refused
  // until Reset returns it.
  EXPECT_EQ(device->UnprepareHeader(buffers.headers[0]), kWaveStillPlaying);
  EXPECT_EQ(device->Close(), kWaveStillPlaying);
  device->Reset();
  EXPECT_EQ(device->Close(), kWaveOk);
  EXPECT_EQ(log.Entries().back().notice, WaveInNotice::kClose);
}

TEST(MemoryCapture, ClockPaceDeliversWithoutSteps) {
  MemoryCapture capture;  // a tone at clock pace
  NoticeLog log;
  std::unique_ptr<IWaveInDevice> device;
  ASSERT_EQ(capture.System().Open(0, PlayerFormat(), log, device), kWaveOk);
  // The five notices awaited below are kOpen plus one kData for each of these four buffers.
  Buffers buffers(4, 4096);
  for (auto& header : buffers.headers) {
    device->PrepareHeader(header);
    device->AddBuffer(header);
  }
  device->Start();
  // Four buffers are 46 ms of sound; they come without any step of the test.
  EXPECT_TRUE(log.WaitFor(5, std::chrono::seconds(20)));
  device->Reset();
  device->Close();
}

}  // namespace
}  // namespace zr::audio
