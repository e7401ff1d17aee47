// Inside the simulated card: its OSD (size, shown flag, rectangle, the last bitmap, the buffers it
// gave out) and the threads that complete submits. Only the stand-in's own files include this.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/card/card_osd.h"

namespace zr::card {

struct OsdSimulation {
  OsdSimulation(std::uint16_t w, std::uint16_t h, int delayMs) : width(w), height(h), completeMs(delayMs) {}
  ~OsdSimulation();
  /// Completes every pending submit at once (the pin's third method, the card going away).
  void CancelPending();

  const std::uint16_t width, height;
  int completeMs;  // < 0: submits never complete on their own; guarded by mutex, read at each submit

  std::mutex mutex;
  std::condition_variable changed;
  bool shown = false;
  std::array<std::int32_t, 4> rectangle{};
  std::vector<std::uint8_t> lastBitmap;
  std::size_t submits = 0, completed = 0;
  std::size_t buffersGiven = 0, buffersBack = 0, badGiveBacks = 0;
  std::map<std::uintptr_t, std::vector<std::uint8_t>> buffers;  // given out, by address
  std::map<std::uintptr_t, int> reading;                        // submits still reading a buffer
  std::map<std::uintptr_t, std::vector<std::uint8_t>> kept;     // given back while read: freed at the end
  std::uint64_t cancelEpoch = 0;
  std::vector<std::thread> completions;
};

}  // namespace zr::card
