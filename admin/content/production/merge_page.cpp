/*
 * The page that merges AVI and WAV files. The source browse button fills the list with the
 * folder's .avi files, named from AllSong. The target browse button sets the output folder, and
 * the start button toggles a CMergeJob run. Controls are anchored to the page edges so they follow
 * resizes. The progress label counts rows merged and the time spent.
 */
#include "admin/content/production/merge_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "admin/content/production/merge_job.h"
#include "platform/system/text_codec.h"
#include "ui_merge_page.h"

namespace zr::admin {

namespace {

std::filesystem::path FolderOf(const QLineEdit* edit) {
  // The edit's UTF-16 text goes through the shared text codec to a file-system name before it
  // becomes a path.
  return std::filesystem::path(text::Utf16ToFileName(edit->text().toStdU16String()));
}

}  // namespace

DLG_Func_UniteSong::DLG_Func_UniteSong(CSetupBase* sheet, QWidget* parent)
    : CProductionPage(sheet, parent), ui_(std::make_unique<Ui::MergePage>()) {
  ui_->setupUi(this);
  // Recorded at the template's size, before the sheet gives the page its own.
  anchors_.Add(ui_->list1124, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
  // The folder fields, browse buttons and start button keep their distance to the right and top
  // edges, while the list stretches with all four.
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->group1210, ui_->edit1125, ui_->button1126,
                                                          ui_->group1211, ui_->edit1127, ui_->button1128,
                                                          ui_->button1129})
    anchors_.Add(control, kAnchorRight | kAnchorTop);
  anchors_.Add(ui_->static1131, kAnchorRight | kAnchorBottom);
  anchors_.Add(ui_->edit1130, kAnchorRight | kAnchorBottom);
}

DLG_Func_UniteSong::~DLG_Func_UniteSong() = default;

void DLG_Func_UniteSong::OnInitPage() {
  // Column widths for number, file name, song name and status; the two browse buttons are the
  // controls a run locks.
  SetUpProduction(ui_->list1124, {40, 150, 110, 95}, ui_->button1129, ui_->static1131,
                  {ui_->button1126, ui_->button1128});
  connect(ui_->button1126, &QPushButton::clicked, this, &DLG_Func_UniteSong::OnBrowseSource);
  connect(ui_->button1128, &QPushButton::clicked, this, &DLG_Func_UniteSong::OnBrowseTarget);
  connect(ui_->button1129, &QPushButton::clicked, this, &DLG_Func_UniteSong::OnStartStop);
  // Applies the anchors at once, so the page matches its current size even without a resize event.
  anchors_.Relayout(this);
}

void DLG_Func_UniteSong::resizeEvent(QResizeEvent* event) {
  CProductionPage::resizeEvent(event);
  anchors_.Relayout(this);
}

int DLG_Func_UniteSong::FillFileList(const std::filesystem::path& folder) {
  RebuildList([&](CProductionFileList& list) {
    list.FillFileList(folder, "avi", AllSongNameLookup(Database(), u"select * from AllSong where SrcCode='%s'"));
  });
  return List().Count();
}

void DLG_Func_UniteSong::OnBrowseSource() {
  // Browsing is refused while the run holds the controls locked.
  if (Run().Locked()) return;
  const QString folder = PickFolder(QString::fromUtf16(u"请选择MPEG2文件所在路径："), ui_->edit1125->text());
  if (folder.isEmpty()) return;
  ui_->edit1125->setText(folder);
  FillFileList(FolderOf(ui_->edit1125));
}

void DLG_Func_UniteSong::OnBrowseTarget() {
  if (Run().Locked()) return;
  const QString folder = PickFolder(QString::fromUtf16(u"请选择目的文件所在路径："), ui_->edit1127->text());
  if (!folder.isEmpty()) ui_->edit1127->setText(folder);
}

void DLG_Func_UniteSong::OnStartStop() {
  if (Run().Running()) {
    Run().Stop();
    return;
  }
  // After Stop the thread may still be inside ProcessRow; a new start waits until it has been
  // joined.
  if (Run().WorkerActive()) return;  // a stopped worker still finishing its row
  if (List().Count() == 0) {
    Warn(u"源MPEG2列表不能为空,请选择路径生生成文件列表!");
    return;
  }
  if (ui_->edit1127->text().isEmpty()) {
    Warn(u"目标路径有误,请重新选择!");
    return;
  }
  // The job receives a copy of the writer options, so SetWriterOptions affects only later runs.
  StartJob(std::make_unique<CMergeJob>(FolderOf(ui_->edit1127), writer_));
}

QString DLG_Func_UniteSong::ProgressText() const {
  const ProgressFigures f = Run().Progress();
  // Values fill the placeholders in order: total rows, current index, days, hours, minutes,
  // minutes per song.
  return QString::fromStdU16String(FormatProgress(u"共%d首,已合并%d首!用时:%d,%d:%d,%.1f分/首",
                                                  {double(List().Count()), double(Run().CurrentIndex()), double(f.days),
                                                   double(f.hours), double(f.minutes), f.perSong}));
}

}  // namespace zr::admin
