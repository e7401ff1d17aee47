/*
 * Base for the production pages: owns the file list, the Qt model over it, and the CProductionRun
 * that drives a worker thread. The run's signals reach the page on its thread and refresh rows,
 * the progress label and the locked state of controls. Until SetUpProduction is called, the view,
 * button and label pointers are null, and the helpers that check them skip their work.
 */
#include "admin/content/production/production_page.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <set>

#include "platform/system/message_box.h"

namespace zr::admin {

CProductionPage::CProductionPage(CSetupBase* sheet, QWidget* parent)
    : CSetupPage(sheet, parent),
      run_(std::make_unique<CProductionRun>(list_, Database())),
      model_(std::make_unique<CProductionListModel>(list_)) {
  connect(run_.get(), &CProductionRun::RowChanged, this, [this](int row) { model_->RowChanged(row); });
  connect(run_.get(), &CProductionRun::ProgressChanged, this, &CProductionPage::ShowProgress);
  connect(run_.get(), &CProductionRun::StateChanged, this, &CProductionPage::UpdateRunState);
}

CProductionPage::~CProductionPage() {
  // Joins the worker thread before members are destroyed; the view is then detached from the model
  // that goes with the page.
  run_->StopAndWait();
  if (view_) view_->setModel(nullptr);
}

void CProductionPage::SetUpProduction(QTableView* view, const std::array<int, 4>& widths, QPushButton* start,
                                      QLabel* info, std::vector<QWidget*> locked) {
  view_ = view;
  start_ = start;
  info_ = info;
  locked_ = std::move(locked);
  view_->setModel(model_.get());
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setShowGrid(true);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  // The row height the 14-pixel image list gives the rows.
  view_->verticalHeader()->setMinimumSectionSize(14);
  view_->verticalHeader()->setDefaultSectionSize(14);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->horizontalHeader()->setHighlightSections(false);
  for (int column = 0; column < 4; ++column) view_->setColumnWidth(column, widths[std::size_t(column)]);
  QPalette palette = view_->palette();
  palette.setColor(QPalette::Base, QColor::fromRgb(CProductionListModel::kListColor));
  view_->setPalette(palette);
  // The filter sends Delete key presses in the view to DeleteSelectedItems.
  view_->installEventFilter(this);
  widths_ = widths;
  connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] { FitColumns(true); });
  connect(model_.get(), &QAbstractItemModel::dataChanged, this, [this] { FitColumns(false); });
  if (start_) start_->setText(run_->ButtonText());
  UpdateRunState();
}

bool CProductionPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    DeleteSelectedItems();
    // Returning true consumes the key, so the view does not handle it as well.
    return true;
  }
  return CSetupPage::eventFilter(watched, event);
}

void CProductionPage::DeleteSelectedItems() {
  if (run_->Locked()) return;
  if (system::ShowMessageBox(u"此操作将会删除选定的歌曲而不对其进行处理,是否继续?", u"提问",
                             system::kMbYesNo | system::kMbIconQuestion) != system::kIdYes)
    return;
  std::vector<int> rows;
  if (view_ && view_->selectionModel()) {
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) rows.push_back(index.row());
  }
  if (rows.empty()) return;
  if (view_) view_->hide();
  list_.RemoveRows(std::move(rows));
  model_->Reset();
  if (view_) view_->show();
}

void CProductionPage::ShowProgress() {
  if (info_) info_->setText(ProgressText());
}

void CProductionPage::RebuildList(const std::function<void(CProductionFileList&)>& fill) {
  if (run_->Locked()) return;
  if (view_) view_->hide();
  list_.Clear();
  if (fill) fill(list_);
  model_->Reset();
  if (view_) view_->show();
  ShowProgress();
}

bool CProductionPage::StartJob(std::unique_ptr<CProductionJob> job) {
  // Start fails when a worker is still active or no connection opens. The message appears only
  // when no worker is active, so a refused restart while a stopped worker finishes stays silent.
  if (run_->Start(std::move(job))) return true;
  if (!run_->WorkerActive()) Warn(u"打开数据库错误!");
  return false;
}

void CProductionPage::Warn(const char16_t* text) {
  system::ShowMessageBox(text, u"错误", system::kMbOk | system::kMbIconWarning);
}

QString CProductionPage::PickFolder(const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
}

void CProductionPage::FitColumns(bool refilled) {
  if (!view_) return;
  // The file name, song name and status columns widen to their longest text shown, never below
  // their own width; they narrow again only when the list is refilled.
  for (int column = 1; column < 4; ++column) {
    const int own = widths_[std::size_t(column)];
    // The cast reaches the public sizeHintForColumn of the base class. Example: with own width
    // 150, current width 180 and a content hint of 120, a refill gives 150 and an update keeps
    // 180.
    const int wanted = std::max(refilled ? own : view_->columnWidth(column), static_cast<const QAbstractItemView*>(view_)->sizeHintForColumn(column));
    if (view_->columnWidth(column) != wanted) view_->setColumnWidth(column, wanted);
  }
}

void CProductionPage::UpdateRunState() {
  if (start_) {
    start_->setText(run_->ButtonText());
    start_->setEnabled(run_->ButtonEnabled());
  }
  const bool locked = run_->Locked();
  // While locked, the listed controls and the view are disabled. The start button follows
  // ButtonEnabled instead, so a run can still be stopped.
  for (QWidget* control : locked_) control->setEnabled(!locked);
  if (view_) view_->setEnabled(!locked);
}

}  // namespace zr::admin
