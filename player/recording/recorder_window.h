// The recorder's hidden window on the UI thread: the device's notices are posted to it from the
// capture threads and handed to the recorder in the order they were posted; timer 1 runs here.
#pragma once

#include <QObject>
#include <QTimer>

#include "player/recording/wave_recorder_wnd.h"

class CRecorderWindow final : public QObject, public IRecorderHost {
 public:
  /// `parent` owns the window (the selection screen); `system` null: the machine's devices.
  explicit CRecorderWindow(QObject* parent = nullptr, zr::audio::IWaveInSystem* system = nullptr);
  ~CRecorderWindow() override;

  CWaveRecorderWnd& Recorder() { return recorder_; }

  bool CreateRecorderWindow() override { return true; }
  void StartTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;
  void PostWaveInNotice(zr::audio::WaveInNotice notice, zr::audio::WaveBuffer* buffer) override;

 private:
  QTimer stopTimer_;
  CWaveRecorderWnd recorder_;  // last: finished (and its file tagged) while the window still takes notices
};
