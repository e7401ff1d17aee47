// The run of a production page: a worker thread per start, with its own database connection, going
// over the file list from the top; the page's button state and the list lock; the updates of the
// worker (row statuses, done flags, progress) reach the list by queued calls on the UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "admin/content/production/production_file_list.h"
#include "admin/content/production/production_progress.h"

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

class CProductionRun;

/// What a worker sees: its own database connection, the rows as they stood at the start, the
/// running flag the stop button clears, and the way to report to the page.
class CProductionWorker {
 public:
  CAdoConnection& Database() { return *database_; }
  const std::vector<ProductionRow>& Rows() const { return rows_; }
  /// False once the user pressed stop (or the page is closing).
  bool Running() const;
  /// The row's status column (queued to the UI thread).
  void SetStatus(int row, std::u16string status);
  /// Marks the row finished (queued).
  void SetDone(int row);
  /// Runs `work` on the UI thread, after the updates queued before it.
  void Post(std::function<void()> work);

 private:
  friend class CProductionRun;
  CProductionWorker(CProductionRun& run, std::unique_ptr<CAdoConnection> database, std::vector<ProductionRow> rows);

  CProductionRun& run_;
  std::unique_ptr<CAdoConnection> database_;
  std::vector<ProductionRow> rows_;
};

/// The work of one page over its rows, run on the worker thread.
class CProductionJob {
 public:
  virtual ~CProductionJob() = default;
  /// Before the first row (opens the job files ...); false ends the run there, the button reset as
  /// after a full run.
  virtual bool Begin(CProductionWorker& /*worker*/) { return true; }
  /// One row whose item data is 0.
  virtual void ProcessRow(CProductionWorker& worker, int row) = 0;
  /// After the last row processed, whether the run was stopped or not.
  virtual void End(CProductionWorker& /*worker*/) {}
};

class CProductionRun : public QObject {
  Q_OBJECT
 public:
  static constexpr char16_t kStartText[] = u"开 始(S)";
  static constexpr char16_t kRestartText[] = u"开 始";
  static constexpr char16_t kStopText[] = u"停 止";

  /// Opens the worker's own connection on the database of `sheet`.
  using ConnectionMaker = std::function<std::unique_ptr<CAdoConnection>()>;

  /// A run over `list` whose workers connect like `sheet` does.
  CProductionRun(CProductionFileList& list, CAdoConnection& sheet, QObject* parent = nullptr);
  /// Stops the worker and waits for it.
  ~CProductionRun() override;

  /// Replaces how a worker's connection is made (tests).
  void SetConnectionMaker(ConnectionMaker maker) { makeConnection_ = std::move(maker); }
  /// Test seam: called on the worker before each row it processes (set it while no worker runs).
  void SetRowHook(std::function<void(int row)> hook) { rowHook_ = std::move(hook); }

  /// Starts a worker over the list from row 0: the start time is now, the button reads "停 止".
  /// False (nothing started) while a worker still runs or when its connection does not open.
  bool Start(std::unique_ptr<CProductionJob> job);
  /// The stop button: the flag is cleared, the button reads "开 始" at once and stays disabled until
  /// the worker has finished the row in hand.
  void Stop();
  /// Stops and waits for the worker to end (the window is closing).
  void StopAndWait();

  /// The running flag: set from Start until Stop or the end of a full run.
  bool Running() const { return running_.load(); }
  /// A worker thread exists (also while it finishes after a stop).
  bool WorkerActive() const { return worker_ != nullptr; }
  /// Browsing, the Delete key and the list are locked while a worker exists.
  bool Locked() const { return WorkerActive(); }
  QString ButtonText() const { return buttonText_; }
  bool ButtonEnabled() const { return !Running() ? !WorkerActive() : true; }

  int CurrentIndex() const { return currentIndex_; }
  /// Seconds since the epoch when the last run started.
  std::int64_t StartTime() const { return startTime_; }
  /// The figures for the progress label now.
  ProgressFigures Progress() const;

  /// Waits (running the event loop) until no worker is left or `timeoutMs` passed; true when none is.
  bool WaitForWorker(int timeoutMs);

 signals:
  /// The button or the lock changed.
  void StateChanged();
  /// The row's texts or done flag changed.
  void RowChanged(int row);
  /// The current row index changed: the label is to be redrawn.
  void ProgressChanged();
  /// The worker has ended and been joined.
  void WorkerEnded();

 private:
  friend class CProductionWorker;
  void Work(std::unique_ptr<CProductionJob> job, std::unique_ptr<CProductionWorker> worker);
  void Finish(int index, bool full);
  void Queue(std::function<void()> work);

  CProductionFileList& list_;
  CAdoConnection& sheet_;
  ConnectionMaker makeConnection_;
  std::function<void(int)> rowHook_;
  std::atomic<bool> running_{false};
  std::unique_ptr<std::thread> worker_;
  QString buttonText_ = QString::fromUtf16(kStartText);
  int currentIndex_ = 0;
  std::int64_t startTime_ = 0;
};

}  // namespace zr::admin
