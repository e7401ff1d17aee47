/*
 * Drives the compression page. OnInitPage hands the file list, the start/stop button, the progress
 * label and the input controls to CProductionPage, and the browse buttons fill the four path
 * edits. OnStartStop checks those edits and starts a CCompressJob built from them. OnRenameByList
 * and OnMakePlayList act at once: the first renames files through AllSong lookups from the
 * compression list, the second writes DBList from the list rows. Every command except start/stop
 * returns at once while Run() reports Locked.
 */
#include "admin/content/production/comp_song_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <fstream>
#include <iterator>

#include "admin/content/production/compress_job.h"
#include "admin/content/production/compression_run.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "ui_comp_song_page.h"

namespace zr::admin {

namespace {

// The edit's text becomes a file name through the text codec.
std::filesystem::path PathOf(const QLineEdit* edit) {
  return std::filesystem::path(text::Utf16ToFileName(edit->text().toStdU16String()));
}

}  // namespace

DLG_Func_CompSong::DLG_Func_CompSong(CSetupBase* sheet, QWidget* parent)
    : CProductionPage(sheet, parent), ui_(std::make_unique<Ui::CompSongPage>()) {
  ui_->setupUi(this);
}

DLG_Func_CompSong::~DLG_Func_CompSong() = default;

void DLG_Func_CompSong::OnInitPage() {
  SetUpProduction(ui_->list1117, {40, 150, 120, 100}, ui_->button1121, ui_->static1123,
                  {ui_->button1118, ui_->button1119, ui_->button1120, ui_->button1125, ui_->button1126,
                   ui_->button1124, ui_->check1249, ui_->combo1220, ui_->combo1221});
  ui_->combo1220->setCurrentIndex(0);
  // The second quality entry is the default; OnStartStop compares the combo's text with "320".
  ui_->combo1221->setCurrentIndex(1);
  // The play-list edit and button are hidden, so OnMakePlayList stays connected but has no visible
  // button.
  ui_->edit1122->hide();
  ui_->button1124->hide();
  connect(ui_->button1118, &QPushButton::clicked, this, &DLG_Func_CompSong::OnBrowseSource);
  connect(ui_->button1119, &QPushButton::clicked, this, &DLG_Func_CompSong::OnBrowseTarget);
  connect(ui_->button1120, &QPushButton::clicked, this, &DLG_Func_CompSong::OnBrowseEncoder);
  connect(ui_->button1125, &QPushButton::clicked, this, &DLG_Func_CompSong::OnBrowseList);
  connect(ui_->button1121, &QPushButton::clicked, this, &DLG_Func_CompSong::OnStartStop);
  connect(ui_->button1126, &QPushButton::clicked, this, &DLG_Func_CompSong::OnRenameByList);
  connect(ui_->button1124, &QPushButton::clicked, this, &DLG_Func_CompSong::OnMakePlayList);
  anchors_.Add(ui_->list1117, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
  for (QWidget* control : std::initializer_list<QWidget*>{
           ui_->group1207, ui_->edit1000, ui_->button1118, ui_->group1208, ui_->edit1001, ui_->button1119,
           ui_->group1209, ui_->edit1002, ui_->button1120, ui_->group1210, ui_->edit1003, ui_->button1125,
           ui_->button1121, ui_->button1126, ui_->static1222, ui_->static1223, ui_->combo1220, ui_->combo1221,
           ui_->check1249})
    anchors_.Add(control, kAnchorRight | kAnchorTop);
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->static1123, ui_->edit1122, ui_->button1124})
    anchors_.Add(control, kAnchorRight | kAnchorBottom);
  anchors_.Relayout(this);
  // The progress label is filled once before any run.
  ShowProgress();
}

void DLG_Func_CompSong::resizeEvent(QResizeEvent* event) {
  CProductionPage::resizeEvent(event);
  anchors_.Relayout(this);
}

int DLG_Func_CompSong::FillFileList(const std::filesystem::path& folder) {
  // Both '%s' in the query take the same value, so a file is matched against AllSong by either
  // SongID or SrcCode.
  return List().FillFileList(folder, "mp?",
                             AllSongNameLookup(Database(), u"select * from AllSong where SongID='%s' or SrcCode='%s'"));
}

void DLG_Func_CompSong::OnBrowseSource() {
  if (Run().Locked()) return;
  // The dialog starts at the folder already in the edit; cancelling leaves the edit and the list
  // untouched.
  const QString folder = PickFolder(QString::fromUtf16(u"请选择MPEG2文件所在路径："), ui_->edit1000->text());
  if (folder.isEmpty()) return;
  ui_->edit1000->setText(folder);
  const std::filesystem::path source = PathOf(ui_->edit1000);
  RebuildList([&](CProductionFileList&) { FillFileList(source); });
}

void DLG_Func_CompSong::OnBrowseTarget() {
  if (Run().Locked()) return;
  const QString folder = PickFolder(QString::fromUtf16(u"请选择目的文件所在路径："), ui_->edit1001->text());
  if (!folder.isEmpty()) ui_->edit1001->setText(folder);
}

QString DLG_Func_CompSong::PickFile(const QString& initialName, const QString& filter) {
  return QFileDialog::getOpenFileName(this, QString(), initialName, filter);
}

void DLG_Func_CompSong::OnBrowseEncoder() {
  if (Run().Locked()) return;
  // The encoder program has no ".exe" here; the second filter shows it.
  const QString file = PickFile(QStringLiteral("zr-encoder"), QStringLiteral("TXT Files (*.exe);;All Files (*)"));
  if (!file.isEmpty()) ui_->edit1002->setText(file);
}

void DLG_Func_CompSong::OnBrowseList() {
  if (Run().Locked()) return;
  const QString file = PickFile(QString(), QStringLiteral("TXT Files (*.txt);;All Files (*)"));
  if (!file.isEmpty()) ui_->edit1003->setText(file);
}

void DLG_Func_CompSong::OnStartStop() {
  // A running job is only asked to stop here; a new one cannot start until the worker has
  // finished.
  if (Run().Running()) {
    Run().Stop();
    return;
  }
  if (Run().WorkerActive()) return;  // a stopped worker still ending its encoder
  // The checks run in order: list, target, encoder. The first that fails is reported and focus
  // moves to its browse button; the compression list edit is not checked here.
  if (List().Count() == 0) {
    Warn(u"源MPEG2列表不能为空,请选择路径生生成文件列表!");
    ui_->button1118->setFocus();
    return;
  }
  if (ui_->edit1001->text().isEmpty()) {
    Warn(u"目标路径有误,请重新选择!");
    ui_->button1119->setFocus();
    return;
  }
  if (ui_->edit1002->text().isEmpty()) {
    Warn(u"VirtualDubMod.exe有误,请重新选择!");
    ui_->button1120->setFocus();
    return;
  }
  production::CompressionRunSettings settings;
  settings.targetFolder = PathOf(ui_->edit1001);
  settings.encoder = PathOf(ui_->edit1002);
  settings.listPath = PathOf(ui_->edit1003);
  // Any quality text other than "320" selects k480.
  settings.quality = ui_->combo1221->currentText() == QStringLiteral("320") ? production::CompressionQuality::k320
                                                                            : production::CompressionQuality::k480;
  settings.mp3Mode = ui_->check1249->isChecked();
  StartJob(std::make_unique<CCompressJob>(std::move(settings)));
}

void DLG_Func_CompSong::OnRenameByList() {
  if (Run().Locked()) return;
  if (ui_->edit1001->text().isEmpty()) {
    Warn(u"目标路径有误,请重新选择!");
    return;
  }
  if (ui_->edit1003->text().isEmpty()) {
    Warn(u"压缩清单有误,请重新选择!");
    return;
  }
  // The whole list file is read as raw bytes, and ReadCompressionList decodes them.
  std::ifstream in(PathOf(ui_->edit1003), std::ios::binary);
  if (!in) {
    system::ShowMessageBox(u"打开文件:" + ui_->edit1003->text().toStdU16String() + u"\n产生错误!", u"错误");
    return;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto result = production::RenameByList(
      PathOf(ui_->edit1001), production::ReadCompressionList(bytes),
      [this](const std::u16string& srcCode) -> std::optional<std::u16string> {
        // A SrcCode with no SongID gives nullopt rather than an empty name.
        std::u16string songId = LookUpAllSong(Database(), u"select * from AllSong where SrcCode='%s'", srcCode, u"SongID");
        if (songId.empty()) return std::nullopt;
        return songId;
      });
  // Reports how many list records were processed and how many files were renamed.
  system::ShowMessageBox(FormatProgress(u"共处理%d条记录，改名成功%d条!", {double(result.records), double(result.renamed)}), u"信息");
}

void DLG_Func_CompSong::OnMakePlayList() {
  if (Run().Locked()) return;
  if (List().Count() == 0) {
    Warn(u"源MPEG2列表不能为空,请选择路径生生成文件列表!");
    return;
  }
  if (ui_->edit1001->text().isEmpty()) {
    Warn(u"目标路径有误,请重新选择!");
    return;
  }
  std::vector<production::PlayListRow> rows;
  // Each list row adds its path and name, in list order.
  for (const ProductionRow& row : List().Rows()) rows.push_back({row.path, row.name});
  const std::filesystem::path file = PathOf(ui_->edit1001) / "DBList";
  const std::string bytes = production::PlayListBytes(rows);
  // An existing DBList is overwritten.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), std::streamsize(bytes.size()));
  // This is checked after the write, so a failed open and a failed write both show the file name
  // under the error caption.
  if (!out) {
    system::ShowMessageBox(text::FileNameToDisplayText(file.string()), u"创建文件错误");
    return;
  }
  system::ShowMessageBox(u"创建点播列表成功!", u"信息");
}

QString DLG_Func_CompSong::ProgressText() const {
  const ProgressFigures f = Run().Progress();
  // The third figure, the re-compressed count, is always 0; every figure is passed to
  // FormatProgress as a double.
  return QString::fromStdU16String(FormatProgress(u"共%d首,已压%d,重压%d!用时:%d,%d:%d,%.1f分/首",
                                                  {double(List().Count()), double(Run().CurrentIndex()), 0.0,
                                                   double(f.days), double(f.hours), double(f.minutes), f.perSong}));
}

}  // namespace zr::admin
