/*
 * Connects each button of the batch tools page to one CBatchTools call and reports the result in a
 * message box. The constructor maps action buttons to the On… handlers, and browse buttons to
 * dialogs that fill a numbered edit. Each handler reads its edits through FolderInput, PrefixInput
 * or NumberInput, which warn, focus the edit and yield nothing on bad input, then runs the tool
 * inside a WaitCursor scope. An empty optional from a tool becomes a warning, and any other result
 * an information box with its counts. Long scans report progress by retitling a group box and
 * repainting it at once.
 */
#include "admin/content/batch_tools_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "ui_batch_tools_page.h"

namespace zr::admin {
namespace {

constexpr char16_t kEmptyPath[] = u"原文件路径不能为空，请输入!";

std::u16string U16(const QString& text) { return text.toStdU16String(); }

// Both helpers block in a modal box; Tell's caption defaults to "信息", and only the volume tool
// passes another.
void Tell(const QString& text, const char16_t* caption = u"信息") {
  system::ShowMessageBox(U16(text), caption, system::kMbOk | system::kMbIconInformation);
}

void Warn(const std::u16string& text) {
  system::ShowMessageBox(text, u"错误", system::kMbOk | system::kMbIconWarning);
}

// Reads up to the terminating zero, so it suits literals and other zero-ended texts.
QString Q(const char16_t* text) { return QString::fromUtf16(text); }

/// The wait cursor while a tool runs.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack; a copy would pop it twice for one push, so copies are
  // refused.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The path is built from the text's UTF-8 bytes.
std::filesystem::path PathOf(const QString& text) { return std::filesystem::path(text.toStdString()); }

}  // namespace

DLG_Func_AOther::DLG_Func_AOther(CSetupBase* sheet, QWidget* parent)
    : CSetupPage(sheet, parent), ui_(std::make_unique<Ui::BatchToolsPage>()), tools_(Database()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("DLG_Func_AOther"));
  // The scan and base volume edits that OnApplyVolumes reads start at 89 and 93.
  ui_->edit1003->setText(QStringLiteral("89"));
  ui_->edit1004->setText(QStringLiteral("93"));

  // Each row joins an action button to its handler; a new tool needs a row here and a declared
  // handler.
  const std::pair<QPushButton*, void (DLG_Func_AOther::*)()> actions[] = {
      {ui_->button1139, &DLG_Func_AOther::OnStripPrefix},      {ui_->button1168, &DLG_Func_AOther::OnAddPrefix},
      {ui_->button1143, &DLG_Func_AOther::OnImportOldCodes},   {ui_->button1147, &DLG_Func_AOther::OnClearOldCodes},
      {ui_->button1148, &DLG_Func_AOther::OnExportOldCodes},   {ui_->button1150, &DLG_Func_AOther::OnCheckContainers},
      {ui_->button1153, &DLG_Func_AOther::OnCode8To6},         {ui_->button1157, &DLG_Func_AOther::OnCode6To8},
      {ui_->button1160, &DLG_Func_AOther::OnDateNewSongs},     {ui_->button1161, &DLG_Func_AOther::OnResetDates},
      {ui_->button1163, &DLG_Func_AOther::OnScanPictureSizes}, {ui_->button1167, &DLG_Func_AOther::OnListMissingSingers},
      {ui_->button1170, &DLG_Func_AOther::OnApplyVolumes}};
  for (const auto& [button, action] : actions) connect(button, &QPushButton::clicked, this, action);

  // Each browse button names the edit its chosen folder goes to and the dialog's title; edit1140
  // serves both prefix tools.
  const std::pair<QPushButton*, std::pair<int, const char16_t*>> browsers[] = {
      {ui_->button1141, {1140, u"请选择去前缀文件所在路径："}},
      {ui_->button1142, {1144, u"请选择歌曲所在路径(旧编码)："}},
      {ui_->button1149, {1151, u"请选择去前缀文件所在路径："}},
      {ui_->button1152, {1154, u"请选择编码8->6文件所在路径："}},
      {ui_->button1155, {1156, u"请选择编码6->8文件所在路径："}},
      {ui_->button1158, {1159, u"请选择编码6->8文件所在路径："}},
      {ui_->button1162, {1164, u"请选择检测DVD大小的所在路径："}}};
  for (const auto& [button, target] : browsers) {
    // Named copies: a lambda may not capture structured bindings before C++20's later compilers.
    const int edit_id = target.first;
    const char16_t* const title = target.second;
    // The table is local to the constructor, so the lambda holds copies; the title points to a
    // literal, which outlives every click.
    connect(button, &QPushButton::clicked, this, [this, edit_id, title] { Browse(edit_id, Q(title)); });
  }
  // The missing-singer list goes to the file named in edit1166; this dialog only fills that edit,
  // proposing ErrSong.txt.
  connect(ui_->button1165, &QPushButton::clicked, this, [this] {
    const SaveChoice choice = PickSaveFile(QStringLiteral("ErrSong.txt"), {QStringLiteral("TXT Files (*.txt)"),
                                                                            QStringLiteral("All Files (*.*)")});
    if (!choice.path.isEmpty()) ui_->edit1166->setText(choice.path);
  });
  // Fills edit1171 with the workbook that OnApplyVolumes reads; a cancelled dialog leaves the edit
  // as it was.
  connect(ui_->button1169, &QPushButton::clicked, this, [this] {
    const QString path = PickOpenFile({QStringLiteral("xls Files (*.xls)"), QStringLiteral("All Files (*.*)")});
    if (!path.isEmpty()) ui_->edit1171->setText(path);
  });
}

DLG_Func_AOther::~DLG_Func_AOther() = default;

void DLG_Func_AOther::OnInitDialog() {
  // Each call ticks it again whatever the user left, and that tick is what ImportOldCodes receives
  // as prefix_known.
  ui_->check1146->setChecked(true);
  RefreshOldCodeCount();
}

QString DLG_Func_AOther::PickFolder(const QString& title) {
  // Empty when cancelled, which Browse treats as no choice.
  return QFileDialog::getExistingDirectory(this, title, {}, QFileDialog::ShowDirsOnly);
}

DLG_Func_AOther::SaveChoice DLG_Func_AOther::PickSaveFile(const QString& initial, const QStringList& filters) {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  dialog.selectFile(initial);
  // The chosen filter's extension completes a name typed without one.
  const auto suffix = [&](const QString& filter) {
    // For "DBF Files (*.dbf)" the text after "(*." is "dbf)", and chopping the ")" gives "dbf";
    // "All Files (*.*)" gives "*", which means no suffix, and a filter without "(*." gives none.
    const auto open = filter.indexOf(QStringLiteral("(*."));
    const QString ext = open < 0 ? QString() : filter.mid(open + 3).chopped(1);
    return ext == QLatin1String("*") ? QString() : ext;
  };
  dialog.setDefaultSuffix(suffix(filters.value(0)));
  // Choosing another filter swaps the suffix; the connection ends with the dialog, so the captured
  // references never outlive it.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& f) { dialog.setDefaultSuffix(suffix(f)); });
  // A cancel returns an empty path with filter 0; callers test only the path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // The filter's index in `filters`, or -1 when the selected text is not among them.
  return {dialog.selectedFiles().first(), static_cast<int>(filters.indexOf(dialog.selectedNameFilter()))};
}

QString DLG_Func_AOther::PickOpenFile(const QStringList& filters) {
  // Qt separates filters with ";;"; the result is empty when cancelled.
  return QFileDialog::getOpenFileName(this, {}, {}, filters.join(QStringLiteral(";;")));
}

void DLG_Func_AOther::Browse(int edit_id, const QString& title) {
  const QString folder = PickFolder(title);
  if (!folder.isEmpty()) Control<QLineEdit>("edit", edit_id)->setText(folder);
}

void DLG_Func_AOther::SetGroupTitle(int id, const QString& title) {
  // Found by object name: id 1145 gives "group1145".
  QGroupBox* group = Control<QGroupBox>("group", id);
  group->setTitle(title);
  group->repaint();  // the tools hold the UI thread: the caption shows their progress only so
}

void DLG_Func_AOther::RefreshOldCodeCount() {
  // OldCodeCount gives 0 when its query fails, so a failed count shows as an empty library.
  SetGroupTitle(1145, QStringLiteral("已有歌库%1首(旧编码)").arg(tools_.OldCodeCount()));
}

std::optional<std::filesystem::path> DLG_Func_AOther::FolderInput(int id) {
  QLineEdit* edit = Control<QLineEdit>("edit", id);
  // Only emptiness is checked here; whether the path exists is not.
  if (edit->text().isEmpty()) {
    Warn(kEmptyPath);
    edit->setFocus();
    return std::nullopt;
  }
  return PathOf(edit->text());
}

std::optional<std::u16string> DLG_Func_AOther::PrefixInput(const char16_t* empty_message) {
  if (ui_->edit1002->text().isEmpty()) {
    Warn(empty_message);
    ui_->edit1002->setFocus();
    return std::nullopt;
  }
  // Cut to its first 16 UTF-16 units after the empty check, so the result is never empty: a
  // 20-character entry keeps characters 1 to 16.
  return U16(ui_->edit1002->text().left(16));
}

std::optional<double> DLG_Func_AOther::NumberInput(int id) {
  QLineEdit* edit = Control<QLineEdit>("edit", id);
  bool ok = false;
  const double value = edit->text().trimmed().toDouble(&ok);
  if (!ok) {
    Warn(u"请输入一个数字。");
    edit->setFocus();
    return std::nullopt;
  }
  return value;
}

void DLG_Func_AOther::OnStripPrefix() {
  const auto folder = FolderInput(1140);
  if (!folder) return;
  const auto prefix = PrefixInput(u"去除内容不能为空，请输入!");
  if (!prefix) return;
  std::optional<int> moved;
  {
    // The cursor's scope closes before the message box, so the box is shown with the normal
    // cursor.
    WaitCursor wait;
    moved = tools_.StripPrefix(*folder, *prefix);
  }
  // Nothing means the folder held no file; a folder whose files all lack the prefix reports 0 as a
  // success.
  if (!moved) return Warn(u"去除文件名前缀错误，可能是因为文件夹是空的!");
  Tell(QStringLiteral("去除文件名前缀成功，共转换%1个文件!").arg(*moved));
}

void DLG_Func_AOther::OnAddPrefix() {
  const auto folder = FolderInput(1140);
  if (!folder) return;
  const auto prefix = PrefixInput(u"增加前缀内容不能为空，请输入!");
  if (!prefix) return;
  std::optional<int> moved;
  {
    WaitCursor wait;
    moved = tools_.AddPrefix(*folder, *prefix);
  }
  if (!moved) return Warn(u"增加文件名前缀错误，可能是因为文件夹是空的!");
  Tell(QStringLiteral("增加文件名前缀成功，共转换%1个文件!").arg(*moved));
}

void DLG_Func_AOther::OnImportOldCodes() {
  const auto folder = FolderInput(1144);
  if (!folder) return;
  std::optional<OldCodeImport> result;
  {
    WaitCursor wait;
    // The ticked box lets titles already in YYSong be renamed to "YY_" + name.
    result = tools_.ImportOldCodes(*folder, ui_->check1146->isChecked());
  }
  if (!result) return Warn(u"添加已有歌库错误，可能是因为文件夹是空的!");
  // The third figure is derived, not counted: 10 titles with 7 imported show 3, whether or not any
  // file was moved.
  Tell(QStringLiteral("导入已有歌库成功!信息如下:\r\n处理文件:%1\r\n导入歌曲:%2\r\n改名歌曲:%3")
           .arg(result->processed)
           .arg(result->imported)
           .arg(result->processed - result->imported));
  RefreshOldCodeCount();
}

void DLG_Func_AOther::OnClearOldCodes() {
  // No is the default button, and any answer but Yes leaves the table untouched.
  if (system::ShowMessageBox(u"此操作将会清空所添加的已有歌库,请慎重决定!", u"提问",
                             system::kMbYesNo | system::kMbIconQuestion | system::kMbDefButton2) != system::kIdYes) {
    return;
  }
  // The result is not checked; the caption is recounted from the table either way.
  tools_.ClearOldCodes();
  RefreshOldCodeCount();
}

void DLG_Func_AOther::OnExportOldCodes() {
  const SaveChoice choice = PickSaveFile({}, {QStringLiteral("DBF Files (*.dbf)"), QStringLiteral("TXT Files (*.txt)"),
                                              QStringLiteral("All Files (*.*)")});
  if (choice.path.isEmpty()) return;
  // Only the first filter writes dBase, so "codes.dbf" saved under All Files is written as UTF-16
  // text.
  const bool dbf = choice.filter == 0;
  std::optional<int> written;
  {
    WaitCursor wait;
    written = dbf ? tools_.ExportOldCodesDbf(PathOf(choice.path)) : tools_.ExportOldCodesText(PathOf(choice.path));
  }
  if (!written) {
    // The warning names the chosen path, with a message for the format tried.
    return Warn(U16((dbf ? QStringLiteral("创建数据库文件失败，请检查!\r\n%1") : QStringLiteral("创建文件失败，请检查!\r\n%1"))
                        .arg(choice.path)));
  }
  Tell(QStringLiteral("导出已有歌库成功,共导出%1条记录!\r\n导出文件为:%2!").arg(*written).arg(choice.path));
}

void DLG_Func_AOther::OnCheckContainers() {
  const auto folder = FolderInput(1151);
  if (!folder) return;
  std::optional<ContainerCheck> result;
  {
    WaitCursor wait;
    result = tools_.CheckContainers(*folder);
  }
  if (!result) return Warn(u"检查错误zrv文件失败，可能是因为文件夹是空的!");
  Tell(QStringLiteral("检查错误zrv文件成功，共检查%1个文件，其它%2个是错误的!").arg(result->examined).arg(result->bad));
}

// Shared by both code directions; `done` carries the %1 that receives the count.
void DLG_Func_AOther::RunRecode(int edit_id, CodeDirection direction, const char16_t* done, const char16_t* empty) {
  const auto folder = FolderInput(edit_id);
  if (!folder) return;
  std::optional<int> moved;
  {
    WaitCursor wait;
    moved = tools_.Recode(*folder, direction);
  }
  if (!moved) return Warn(empty);
  Tell(Q(done).arg(*moved));
}

void DLG_Func_AOther::OnCode8To6() {
  RunRecode(1154, CodeDirection::kSrcCodeToSongId, u"编码8->6操作成功，共转换%1个文件!",
            u"编码8->6操作产生错误，可能是因为文件夹是空的!");
}

void DLG_Func_AOther::OnCode6To8() {
  RunRecode(1156, CodeDirection::kSongIdToSrcCode, u"编码6->8操作成功，共转换%1个文件!",
            u"编码6->8操作产生错误，可能是因为文件夹是空的!");
}

void DLG_Func_AOther::OnDateNewSongs() {
  const auto folder = FolderInput(1159);
  if (!folder) return;
  std::optional<NewSongDates> result;
  {
    WaitCursor wait;
    // The time is read once, so every row dated in one run gets the same AddDate.
    result = tools_.DateNewSongs(*folder, db::DateTime::Now());
  }
  if (!result) return Warn(u"新歌改日期操作产生错误，可能是因为文件夹是空的!");
  Tell(QStringLiteral("新歌改日期操作成功，共处理%1个文件，%2个成功!").arg(result->tried).arg(result->updated));
}

void DLG_Func_AOther::OnResetDates() {
  // Asks nothing and shows no message; the wait cursor is the only sign it ran, and the tool's
  // result is not shown.
  WaitCursor wait;
  tools_.ResetDates();
}

void DLG_Func_AOther::OnScanPictureSizes() {
  const auto folder = FolderInput(1164);
  if (!folder) return;
  std::optional<int> counted;
  {
    WaitCursor wait;
    // Called for each entry: 3 files counted among 10 entries gone through titles group1218
    // "扫描DVD->3/10...".
    counted = tools_.ScanPictureSizes(*folder, [this](int files, int entries) {
      SetGroupTitle(1218, QStringLiteral("扫描DVD->%1/%2...").arg(files).arg(entries));
    });
  }
  if (!counted) return Warn(u"扫描DVD大小错误，可能是因为文件夹是空的!");
  Tell(QStringLiteral("扫描DVD大小成功，共扫描%1个文件!").arg(*counted));
}

void DLG_Func_AOther::OnListMissingSingers() {
  // Edit1166 holds the output file, not a folder; FolderInput only refuses it when empty.
  const auto output = FolderInput(1166);
  if (!output) return;
  int found = 0;
  {
    WaitCursor wait;
    found = tools_.ListMissingSingers(*output);
  }
  // There is no failure path here: a count of 0 is reported as success.
  Tell(QStringLiteral("扫描错误歌曲成功，共找出%1首错误文件!").arg(found));
}

void DLG_Func_AOther::OnApplyVolumes() {
  if (ui_->edit1171->text().isEmpty()) {
    Warn(u"音量文件名称不能为空，请输入!");
    ui_->edit1171->setFocus();
    return;
  }
  const auto scan = NumberInput(1003);
  if (!scan) return;
  const auto base = NumberInput(1004);
  if (!base) return;
  // A negated comparison also refuses a NaN, for which every comparison is false.
  if (!(*base > 0)) {
    // The base volume divides every value.
    Warn(u"基准音量必须大于0，请输入!");
    ui_->edit1004->setFocus();
    return;
  }
  const QString file = ui_->edit1171->text();
  VolumeRun run;
  {
    WaitCursor wait;
    run = tools_.ApplyVolumes(PathOf(file), *scan, *base, [this](const VolumeApplied& applied) {
      // The two-argument arg fills %2 and %3 in one pass, so a song name holding "%3" is not
      // substituted again; volume 95 and id 012345 give "95% 012345," followed by the name.
      SetGroupTitle(1220, QStringLiteral("%1% %2,%3")
                              .arg(applied.volume)
                              .arg(QString::fromStdU16String(applied.songId), QString::fromStdU16String(applied.name)));
    });
  }
  switch (run.status) {
    // kBadBase cannot follow the check above, yet it shares the file warning with the open and
    // read failures.
    case VolumeStatus::kBadBase:
    case VolumeStatus::kOpenFailed:
    case VolumeStatus::kQueryFailed:
      return Warn(U16(QStringLiteral("打开文件:%1\n产生错误!").arg(file)));
    case VolumeStatus::kNoRecords:
      return Warn(u"没找到任何记录，可能是空文件，请检查!");
    case VolumeStatus::kDone:
      // Only the success box uses the caption "消息".
      Tell(QStringLiteral("处理完成，共处理%1条记录").arg(run.rows), u"消息");
      return;
  }
}

}  // namespace zr::admin
