// Turns SIGTERM and SIGINT into a call on the UI thread, so that the player ends through its
// window (engine closed, play counts written) when the system stops it. The stop must not depend
// on a UI thread that can still answer: when the orderly end has not come a few seconds after the
// signal, or a second signal arrives, the process ends at once.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class QSocketNotifier;

class CTerminationWatch : public QObject {
  Q_OBJECT

 public:
  /// How long the orderly end may take after the first signal (a song being started finishes
  /// its start first, and the engine closes with a wait of its own).
  static constexpr std::chrono::milliseconds kOrderlyEndLimit{8000};
  /// The exit code of an end that did not come in time: that of a process ended by SIGTERM.
  static constexpr int kForcedExitCode = 128 + 15;

  /// Installs the signal handlers; `onTerminate` runs on this thread after a signal arrived.
  explicit CTerminationWatch(std::function<void()> onTerminate);
  /// The orderly end has come: the watch stops and the handlers are removed.
  ~CTerminationWatch() override;

 private:
  std::function<void()> onTerminate_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::thread deadline_;
};
