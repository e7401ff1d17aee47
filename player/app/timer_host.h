// The main window's timers by id and period. The window's plain class starts and stops them;
// the host calls back on the UI thread when one is due. QTimer drives them in the program, a fake
// clock in the tests.
#pragma once

#include <functional>
#include <map>
#include <memory>

class QTimer;

class ITimerHost {
 public:
  virtual ~ITimerHost() = default;
  /// Starts (or restarts) timer `id` firing every `periodMs`.
  virtual void StartTimer(int id, int periodMs) = 0;
  /// Stops timer `id`; nothing happens when it does not run.
  virtual void StopTimer(int id) = 0;
  /// Whether timer `id` runs.
  virtual bool IsRunning(int id) const = 0;
  /// Where due timers are reported.
  virtual void SetHandler(std::function<void(int id)> handler) = 0;
};

/// Timers on QTimer, on the thread that makes the host.
class CQtTimerHost : public ITimerHost {
 public:
  CQtTimerHost();
  ~CQtTimerHost() override;
  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  bool IsRunning(int id) const override;
  void SetHandler(std::function<void(int id)> handler) override { handler_ = std::move(handler); }

 private:
  std::map<int, std::unique_ptr<QTimer>> timers_;
  std::function<void(int)> handler_;
};
