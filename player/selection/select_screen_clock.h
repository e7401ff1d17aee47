// The selection screen's clock for the moments it holds the user-interface thread (a typed
// letter code shown, the number confirmation, the wait before power-off). The program sleeps;
// tests run a fake clock. Keys pressed meanwhile wait in the window system's queue and are
// handled afterwards, in order.
#pragma once

#include <chrono>
#include <thread>

namespace zr::player {

class ISelectScreenClock {
 public:
  virtual ~ISelectScreenClock() = default;
  /// Returns after `ms` milliseconds.
  virtual void Wait(int ms) = 0;
};

/// The program's clock: the thread sleeps.
class CSleepingClock : public ISelectScreenClock {
 public:
  void Wait(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace zr::player
