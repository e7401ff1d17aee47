// Turns SIGTERM and SIGINT into a call on the UI thread, so that the player ends through its
// window (engine closed, play counts written) when the system stops it.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class CTerminationWatch : public QObject {
  Q_OBJECT

 public:
  /// Installs the signal handlers; `onTerminate` runs on this thread after a signal arrived.
  explicit CTerminationWatch(std::function<void()> onTerminate);
  ~CTerminationWatch() override;

 private:
  std::function<void()> onTerminate_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
