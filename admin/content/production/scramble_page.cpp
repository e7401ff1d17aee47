/*
 * Drives the scrambling page. The browse buttons fill the shared production list from a source
 * folder and set a target folder. The start/stop button either stops the running job or checks the
 * inputs and hands a CScrambleJob or CRepairJob to the page's production run. The repair check box
 * picks both the file types listed and the job started. Browsing is refused while the run holds
 * the list locked. Anchors make the list grow with the page while the other controls follow its
 * right or bottom edge.
 */
#include "admin/content/production/scramble_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "admin/content/production/scramble_job.h"
#include "platform/system/text_codec.h"
#include "ui_scramble_page.h"

namespace zr::admin {

namespace {

std::filesystem::path FolderOf(const QLineEdit* edit) {
  return std::filesystem::path(text::Utf16ToFileName(edit->text().toStdU16String()));
}

}  // namespace

DLG_Func_ADVD::DLG_Func_ADVD(CSetupBase* sheet, QWidget* parent)
    : CProductionPage(sheet, parent), ui_(std::make_unique<Ui::ScramblePage>()) {
  ui_->setupUi(this);
  // Recorded at the template's size, before the sheet gives the page its own.
  anchors_.Add(ui_->list1189, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->group1205, ui_->edit1195, ui_->button1196,
                                                          ui_->group1206, ui_->edit1193, ui_->button1194,
                                                          ui_->button1192, ui_->check1212})
    anchors_.Add(control, kAnchorRight | kAnchorTop);
  anchors_.Add(ui_->static1191, kAnchorRight | kAnchorBottom);
  anchors_.Add(ui_->edit1190, kAnchorRight | kAnchorBottom);
}

DLG_Func_ADVD::~DLG_Func_ADVD() = default;

void DLG_Func_ADVD::OnInitPage() {
  SetUpProduction(ui_->list1189, {40, 150, 110, 95}, ui_->button1192, ui_->static1191,
                  {ui_->button1196, ui_->button1194, ui_->check1212});
  connect(ui_->button1196, &QPushButton::clicked, this, &DLG_Func_ADVD::OnBrowseSource);
  connect(ui_->button1194, &QPushButton::clicked, this, &DLG_Func_ADVD::OnBrowseTarget);
  connect(ui_->button1192, &QPushButton::clicked, this, &DLG_Func_ADVD::OnStartStop);
  // One relayout here fits the recorded template rectangles to the size the page already has,
  // before any resize event arrives.
  anchors_.Relayout(this);
}

void DLG_Func_ADVD::resizeEvent(QResizeEvent* event) {
  CProductionPage::resizeEvent(event);
  anchors_.Relayout(this);
}

bool DLG_Func_ADVD::RepairMode() const { return ui_->check1212->isChecked(); }

int DLG_Func_ADVD::FillFileList(const std::filesystem::path& folder, std::string_view extension) {
  // Each row is named through a look-up that matches the file against either a SrcCode or a SongID
  // in AllSong.
  return List().FillFileList(folder, extension,
                             AllSongNameLookup(Database(), u"select * from AllSong where SrcCode='%s' or SongID='%s'"));
}

void DLG_Func_ADVD::OnBrowseSource() {
  if (Run().Locked()) return;
  const QString folder = PickFolder(QString::fromUtf16(u"请选择MPEG2/zrv文件所在路径："), ui_->edit1195->text());
  if (folder.isEmpty()) return;
  ui_->edit1195->setText(folder);
  const std::filesystem::path source = FolderOf(ui_->edit1195);
  // Both scramble-mode calls append to the one list inside a single rebuild, so .mp2 rows come
  // first and .vob rows after them.
  RebuildList([&](CProductionFileList&) {
    if (RepairMode()) {
      FillFileList(source, "zrv");
    } else {
      FillFileList(source, "mp2");
      FillFileList(source, "vob");
    }
  });
}

void DLG_Func_ADVD::OnBrowseTarget() {
  if (Run().Locked()) return;
  const QString folder = PickFolder(QString::fromUtf16(u"请选择目的文件所在路径："), ui_->edit1193->text());
  if (!folder.isEmpty()) ui_->edit1193->setText(folder);
}

void DLG_Func_ADVD::OnStartStop() {
  if (Run().Running()) {
    Run().Stop();
    return;
  }
  if (Run().WorkerActive()) return;  // a stopped worker still finishing its file
  if (List().Count() == 0) {
    Warn(u"源DVD/ZRV列表不能为空,请选择路径生生成文件列表!");
    return;
  }
  const bool repair = RepairMode();
  // Only scrambling writes new files and so needs a target folder; repair mends the listed .zrv
  // files where they are.
  if (!repair && ui_->edit1193->text().isEmpty()) {
    Warn(u"目标路径有误,请重新选择!");
    return;
  }
  if (repair) {
    // Repair takes the key from writer_, so it uses the same container key that SetWriterOptions
    // set for scrambling.
    StartJob(std::make_unique<CRepairJob>(writer_.key));
  } else {
    StartJob(std::make_unique<CScrambleJob>(FolderOf(ui_->edit1193), writer_));
  }
}

QString DLG_Func_ADVD::ProgressText() const {
  // The elapsed days, hours and minutes and the minutes per song come from Run().Progress().
  // FormatProgress takes every figure as a double, so the counts are converted too.
  const ProgressFigures f = Run().Progress();
  // The containers made, not the rows passed: a row that failed made nothing.
  return QString::fromStdU16String(FormatProgress(u"共%d首,已加密%d首!用时:%d,%d:%d,%.1f分/首",
                                                  {double(List().Count()), double(List().DoneCount()), double(f.days),
                                                   double(f.hours), double(f.minutes), f.perSong}));
}

}  // namespace zr::admin
