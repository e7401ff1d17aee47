#include "player/recording/recorder_window.h"

#include <QMetaObject>

CRecorderWindow::CRecorderWindow(QObject* parent, zr::audio::IWaveInSystem* system)
    : QObject(parent), recorder_(*this, system) {
  stopTimer_.setSingleShot(false);
  connect(&stopTimer_, &QTimer::timeout, this, [this] { recorder_.OnTimer(CWaveRecorderWnd::kStopTimer); });
}

// The recorder member goes first and finishes a running recording; notices it still posts die
// with this object.
CRecorderWindow::~CRecorderWindow() = default;

void CRecorderWindow::StartTimer(int id, int milliseconds) {
  if (id == CWaveRecorderWnd::kStopTimer) stopTimer_.start(milliseconds);
}

void CRecorderWindow::KillTimer(int id) {
  if (id == CWaveRecorderWnd::kStopTimer) stopTimer_.stop();
}

void CRecorderWindow::PostWaveInNotice(zr::audio::WaveInNotice notice, zr::audio::WaveBuffer* buffer) {
  // Queued events to one receiver keep their order, from whichever thread they come.
  QMetaObject::invokeMethod(this, [this, notice, buffer] { recorder_.OnWaveInNotice(notice, buffer); },
                            Qt::QueuedConnection);
}
