/*
 * Keeps one QTimer per id, made on the first StartTimer and reused after that. Each timer reports
 * its id through handler_, which is read when the timer fires, so a later SetHandler also applies
 * to timers already made.
 */
#include "player/app/timer_host.h"

#include <QTimer>

CQtTimerHost::CQtTimerHost() = default;

CQtTimerHost::~CQtTimerHost() = default;

void CQtTimerHost::StartTimer(int id, int periodMs) {
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    // The handler is looked up at each firing; when it is empty, due timers are ignored.
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] {
      if (handler_) handler_(id);
    });
  }
  timer->start(periodMs);
}

void CQtTimerHost::StopTimer(int id) {
  // An id that was never started is ignored.
  if (auto it = timers_.find(id); it != timers_.end()) it->second->stop();
}

bool CQtTimerHost::IsRunning(int id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second->isActive();
}
