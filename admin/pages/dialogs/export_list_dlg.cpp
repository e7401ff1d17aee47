/*
 * Runs the export dialog: the constructor fills the drag list with the eight field rows, numbered
 * and all checked, and wires the buttons. accept checks that a field and a file name are given and
 * builds the query from the three rows of sort radio buttons. It then writes either a send list or
 * a text file with the checked fields in their dragged order, and reports errors and counts in
 * message boxes.
 */
#include "admin/pages/dialogs/export_list_dlg.h"

#include <QButtonGroup>
#include <QFileDialog>

#include "admin/song_lists/song_list_export.h"
#include "platform/system/message_box.h"
#include "ui_export_list_dlg.h"

namespace zr::admin {
namespace {

// The field list's rows in their first order; the row parameter is the field code.
constexpr const char16_t* kFieldRows[] = {u"歌曲编号", u"歌曲名称", u"歌星", u"语种", u"歌类", u"字数", u"拼音", u"点播"};
// The codes whose rows stay ticked.
constexpr std::array<std::int32_t, 3> kKeptFields = {0, 1, -1};

void Warn(const QString& text, const std::u16string& title) {
  system::ShowMessageBox(text.toStdU16String(), title, system::kMbOk | system::kMbIconWarning);
}

}  // namespace

CExportListDlg::CExportListDlg(CAdoConnection& connection, int source, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ExportListDlg>()), connection_(connection), source_(source) {
  ui_->setupUi(this);
  CDragListCtrl* list = ui_->list1355;
  list->setColumnCount(2);
  list->setHeaderLabels({QStringLiteral("顺序"), QStringLiteral("  字段名")});
  list->setColumnWidth(0, 40);
  list->setColumnWidth(1, 120);
  // Numbering is on; codes 0 and 1 stay checked, and -1 matches no row because the codes run 0 to
  // 7.
  list->SetUp(true, kKeptFields);
  QPalette blue = list->palette();
  blue.setColor(QPalette::Text, Qt::blue);
  list->setPalette(blue);
  for (int code = 0; code < static_cast<int>(std::size(kFieldRows)); ++code) {
    // Column 0 starts blank; the Renumber inside CheckAll fills it with 1 to 8.
    list->AddRow({QString(), QString::fromUtf16(kFieldRows[code])}, code, true);
  }
  list->CheckAll();
  ui_->radio1226->setChecked(true);  // row one: "编号"
  save_picker_ = [this] {
    return QFileDialog::getSaveFileName(
        this, {}, {},
        QStringLiteral("Excel CSV Files (*.csv);;TXT Files (*.txt);;tarvo zrl Files (*.zrl);;All Files (*)"));
  };
  connect(ui_->button1352, &QPushButton::clicked, this, &CExportListDlg::OnBrowse);
  connect(ui_->button1356, &QPushButton::clicked, this, &CExportListDlg::OnCheckAll);
  connect(ui_->button1357, &QPushButton::clicked, this, &CExportListDlg::OnClearAll);
  connect(ui_->buttonOk, &QPushButton::clicked, this, &CExportListDlg::accept);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &CExportListDlg::reject);
}

CExportListDlg::~CExportListDlg() = default;

std::vector<int> CExportListDlg::ChosenFields() const {
  std::vector<int> codes;
  for (int row = 0; row < ui_->list1355->topLevelItemCount(); ++row) {
    // Codes follow the rows' current order, so dragging a row changes the order of the exported
    // fields.
    if (ui_->list1355->IsChecked(row)) codes.push_back(ui_->list1355->RowParameter(row));
  }
  return codes;
}

int CExportListDlg::SortKey(int row) const {
  static constexpr int kFirstIds[] = {1226, 1234, 1243};
  if (row < 0 || row > 2) return -1;
  for (int key = 0; key < kExportSortKeyCount; ++key) {
    // The radio buttons of a row are numbered on from its first id, one per key: row 1, key 2 is
    // radio1236. The first checked one wins; the result is -1 when none is checked or the row is
    // not 0..2.
    const auto* radio = findChild<QRadioButton*>(QStringLiteral("radio%1").arg(kFirstIds[row] + key));
    if (radio && radio->isChecked()) return key;
  }
  return -1;
}

void CExportListDlg::OnBrowse() {
  // An empty name from the picker is treated as a cancel.
  QString file = save_picker_ ? save_picker_() : QString();
  if (file.isEmpty()) return;
  // A name without a suffix gets .csv; report.txt stays as typed.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".csv");
  ui_->edit1350->setText(file);
}

void CExportListDlg::OnCheckAll() { ui_->list1355->CheckAll(); }

void CExportListDlg::OnClearAll() {
  CDragListCtrl* list = ui_->list1355;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    const std::int32_t code = list->RowParameter(row);
    // Every row except the kept codes ends up unchecked.
    list->SetChecked(row, std::find(kKeptFields.begin(), kKeptFields.end(), code) != kKeptFields.end());
  }
  list->Renumber();
}

void CExportListDlg::accept() {
  const std::vector<int> fields = ChosenFields();
  // Each failed check shows a warning and returns, leaving the dialog open.
  if (fields.empty()) {
    Warn(QStringLiteral("你必须从左边的字段列表中选择一个或多个导出字段。"), u"选择错误");
    return;
  }
  const QString name = ui_->edit1350->text().trimmed();
  if (name.isEmpty()) {
    Warn(QStringLiteral("你必须输入导出的文件名。"), u"错误");
    ui_->edit1350->setFocus();
    return;
  }
  // The file name alone decides the format; a send list uses neither the chosen fields nor the two
  // check boxes.
  const bool send_list = IsSendListName(name.toStdU16String());
  const std::u16string query = ExportListQuery(SortKey(0), SortKey(1), SortKey(2));
  const QString caption = windowTitle();
  // The running row count is shown in the title, which is put back after the export.
  const auto progress = [&](long written) { setWindowTitle(QStringLiteral("%1 - %2").arg(caption).arg(written)); };
  const std::filesystem::path file(QFile::encodeName(name).toStdString());
  ExportListResult result;
  if (send_list) {
    result = ExportSendList(connection_, file, query, progress);
  } else {
    ExportTextOptions options{fields, ui_->check1242->isChecked(), ui_->check1251->isChecked()};
    result = ExportTextFile(connection_, file, query, options, progress);
  }
  setWindowTitle(caption);
  switch (result.status) {
    case ExportListStatus::kDone: break;
    case ExportListStatus::kCannotCreate:
      Warn(send_list ? QStringLiteral("创建歌曲列表文件失败，请检查!\r\n%1").arg(name)
                     : QStringLiteral("创建文件:%1\n产生错误!").arg(name),
           u"错误");
      return;
    case ExportListStatus::kQueryFailed:
      Warn(QStringLiteral("读取歌曲列表失败，没有导出文件:%1").arg(name), u"错误");
      return;
    case ExportListStatus::kCannotWrite:
      Warn(QStringLiteral("写入文件:%1\n产生错误!").arg(name), u"错误");
      return;
  }
  const QString report =
      send_list ? QStringLiteral("导出发送列表成功，具体如下：\n导出文件类型:zrl\n导出记录数:%1\n导出文件名:%2")
                      .arg(result.rows)
                      .arg(name)
                : QStringLiteral("导出发送列表成功，具体如下：\n导出文件类型:CSV/TXT\n导出记录数:%1\n导出字节数:%2\n导出文件名:%3")
                      .arg(result.rows)
                      .arg(result.bytes)
                      .arg(name);
  system::ShowMessageBox(report.toStdU16String(), u"导出成功", system::kMbOk | system::kMbIconInformation);
  // Only a kDone result reaches here; the dialog closes after the report.
  QDialog::accept();
}

}  // namespace zr::admin
