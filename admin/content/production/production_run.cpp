/*
 * Runs a production job on its own std::thread over a copy of the list rows, with its own database
 * connection. The worker does not touch the page's list: status, done flags and progress are
 * queued onto the run's thread. Finish, also queued, joins the thread and emits the end signals.
 * Stop and StopAndWait clear the atomic running_ flag, and the loop checks it after each processed
 * row.
 */
#include "admin/content/production/production_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <ctime>

#include "shared/db/ado_connection.h"

namespace zr::admin {

CProductionWorker::CProductionWorker(CProductionRun& run, std::unique_ptr<CAdoConnection> database,
                                     std::vector<ProductionRow> rows)
    : run_(run), database_(std::move(database)), rows_(std::move(rows)) {}

bool CProductionWorker::Running() const { return run_.running_.load(); }

void CProductionWorker::SetStatus(int row, std::u16string status) {
  CProductionRun* run = &run_;
  // The page's list changes only on the run's thread; the worker's own row copy keeps its old
  // status.
  run_.Queue([run, row, status = std::move(status)]() mutable {
    run->list_.SetStatus(row, std::move(status));
    emit run->RowChanged(row);
  });
}

void CProductionWorker::SetDone(int row) {
  CProductionRun* run = &run_;
  run_.Queue([run, row] {
    run->list_.SetDone(row);
    emit run->RowChanged(row);
  });
}

void CProductionWorker::Post(std::function<void()> work) { run_.Queue(std::move(work)); }

CProductionRun::CProductionRun(CProductionFileList& list, CAdoConnection& sheet, QObject* parent)
    : QObject(parent), list_(list), sheet_(sheet) {
  makeConnection_ = [this]() -> std::unique_ptr<CAdoConnection> {
    auto connection = std::make_unique<CAdoConnection>();
    // Each run opens a fresh connection from the sheet connection's text. An empty text or a
    // failed open gives null, and Start then refuses.
    if (sheet_.ConnectionText().empty() || connection->Open(sheet_.ConnectionText()) != 1) return nullptr;
    return connection;
  };
}

CProductionRun::~CProductionRun() { StopAndWait(); }

void CProductionRun::Queue(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

bool CProductionRun::Start(std::unique_ptr<CProductionJob> job) {
  if (WorkerActive() || !job) return false;
  std::unique_ptr<CAdoConnection> connection = makeConnection_ ? makeConnection_() : nullptr;
  if (!connection) return false;
  startTime_ = std::int64_t(std::time(nullptr));
  currentIndex_ = 0;
  buttonText_ = QString::fromUtf16(kStopText);
  running_ = true;
  // The worker gets a copy of the rows, so later edits to the page's list do not reach a running
  // job.
  auto worker = std::unique_ptr<CProductionWorker>(new CProductionWorker(*this, std::move(connection), list_.Rows()));
  worker_ = std::make_unique<std::thread>(&CProductionRun::Work, this, std::move(job), std::move(worker));
  emit StateChanged();
  emit ProgressChanged();
  return true;
}

void CProductionRun::Work(std::unique_ptr<CProductionJob> job, std::unique_ptr<CProductionWorker> worker) {
  const int count = int(worker->Rows().size());
  if (!job->Begin(*worker)) {
    // A refused Begin ends the run at once through Finish with full set, so the button shows the
    // restart text.
    Queue([this] { Finish(currentIndex_, true); });
    return;
  }
  int index = 0;
  for (; index < count; ++index) {
    Queue([this, index] {
      currentIndex_ = index;
      emit ProgressChanged();
    });
    // Rows already marked done in the copy are skipped, so a restart goes on with the unfinished
    // rows.
    if (worker->Rows()[std::size_t(index)].itemData != 0) continue;
    if (rowHook_) rowHook_(index);
    job->ProcessRow(*worker, index);
    // A stop takes effect only after the current row, and index then still points at that row.
    if (!worker->Running()) break;
  }
  job->End(*worker);
  const bool full = worker->Running();
  // The connection belongs to this thread: closed here, before the page hears of the end.
  worker.reset();
  job.reset();
  Queue([this, index, full] { Finish(index, full); });
}

void CProductionRun::Finish(int index, bool full) {
  if (worker_) {
    worker_->join();
    worker_.reset();
  }
  currentIndex_ = index;
  // The exchange makes sure the restart text is set once, by whichever of Stop and Finish clears
  // the flag first.
  if (full && running_.exchange(false)) buttonText_ = QString::fromUtf16(kRestartText);
  emit ProgressChanged();
  emit StateChanged();
  emit WorkerEnded();
}

void CProductionRun::Stop() {
  if (!running_.exchange(false)) return;
  buttonText_ = QString::fromUtf16(kRestartText);
  emit StateChanged();
}

void CProductionRun::StopAndWait() {
  // Joining here leaves worker_ null, so a Finish still queued skips the join.
  running_ = false;
  if (worker_) {
    worker_->join();
    worker_.reset();
  }
}

ProgressFigures CProductionRun::Progress() const {
  // Before the first start no time has been spent.
  return ComputeProgress(startTime_ == 0 ? 0 : std::int64_t(std::time(nullptr)) - startTime_, currentIndex_);
}

bool CProductionRun::WaitForWorker(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (WorkerActive() && timer.elapsed() < timeoutMs) {
    // Processing events lets the queued updates and Finish run on this thread while it waits.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return !WorkerActive();
}

}  // namespace zr::admin
