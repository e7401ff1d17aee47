// What the three production pages (scrambling, compression, merging) share: the file list with
// its report view, the Delete key, the start/stop button and the lock of the controls while a
// worker runs. Each page adds its controls, checks and job.
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "admin/app/setup_page.h"
#include "admin/content/production/production_file_list.h"
#include "admin/content/production/production_list_model.h"
#include "admin/content/production/production_run.h"

class QLabel;
class QPushButton;
class QTableView;

namespace zr::admin {

class CProductionPage : public CSetupPage {
  Q_OBJECT
 public:
  explicit CProductionPage(CSetupBase* sheet, QWidget* parent = nullptr);
  /// Stops the worker and waits for it.
  ~CProductionPage() override;

  CProductionFileList& List() { return list_; }
  const CProductionFileList& List() const { return list_; }
  CProductionRun& Run() { return *run_; }
  const CProductionRun& Run() const { return *run_; }
  CProductionListModel& Model() { return *model_; }
  QTableView* ListView() const { return view_; }

  /// Asks "此操作将会删除选定的歌曲而不对其进行处理,是否继续?" and, on Yes with rows selected,
  /// removes them from the list (files are not touched). Nothing while a worker runs.
  void DeleteSelectedItems();
  /// Writes the progress label.
  void ShowProgress();
  /// The progress label's text now.
  virtual QString ProgressText() const = 0;

 protected:
  /// Binds the report list (column widths, colours, 14-pixel rows, full-row select, grid lines,
  /// the Delete key), the start button, the label and the controls a run locks.
  void SetUpProduction(QTableView* view, const std::array<int, 4>& widths, QPushButton* start, QLabel* info,
                       std::vector<QWidget*> locked);
  /// Hides and empties the list, lets `fill` refill it, shows it again and shows the progress.
  void RebuildList(const std::function<void(CProductionFileList&)>& fill);
  /// Starts `job`; false when no worker could be started (the message is shown).
  bool StartJob(std::unique_ptr<CProductionJob> job);
  /// Shows a warning captioned "错误".
  static void Warn(const char16_t* text);
  /// The folder browser; empty when none is chosen (tests give their own).
  virtual QString PickFolder(const QString& title, const QString& start);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateRunState();
  void FitColumns(bool refilled);

  CProductionFileList list_;
  std::unique_ptr<CProductionRun> run_;
  std::unique_ptr<CProductionListModel> model_;
  QTableView* view_ = nullptr;
  QPushButton* start_ = nullptr;
  QLabel* info_ = nullptr;
  std::vector<QWidget*> locked_;
  std::array<int, 4> widths_{};
};

}  // namespace zr::admin
