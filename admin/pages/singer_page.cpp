/*
 * Runs the Singer page. OnInitPage sets up the list and connects the buttons, the context menu,
 * double-click and the list's key presses to the commands, then fills the list from the singer
 * records that match condition_. Each full fill runs inside a FillingScope, so SelectionChanged
 * ignores the selection churn it causes and the list repaints once at the end. Add, Edit and
 * Delete change only the rows they touch. Find, Refresh, Recount and Import set or clear
 * condition_ and refill the whole list. Dialogs and the import file picker go through virtual
 * hooks.
 */
#include "admin/pages/singer_page.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressDialog>

#include "admin/controls/column_sort_list.h"
#include "admin/controls/static_link.h"
#include "admin/pages/dialogs/singer_dialogs.h"
#include "platform/system/error_text.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/records/singer_codes.h"
#include "ui_singer_page.h"

namespace zr::admin {
namespace {

constexpr int kNameLabelMax = 63;
// How often a long import lets the window repaint and shows its count.
constexpr int kProgressPeriodMs = 50;

// Formats the number through its decimal UTF-8 text, e.g. 12 becomes u"12"; it is used for the
// row-number column.
std::u16string Number(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

void Information(const std::u16string& text) {
  system::ShowMessageBox(text, u"信息", system::kMbOk | system::kMbIconInformation);
}

void Error(const std::u16string& text) {
  system::ShowMessageBox(text, u"错误", system::kMbOk | system::kMbIconWarning);
}

// True only when the user answers Yes; any other result, such as closing the box, counts as no.
bool Ask(const std::u16string& text) {
  return system::ShowMessageBox(text, u"提问", system::kMbYesNo | system::kMbIconQuestion) == system::kIdYes;
}

// Keeps the filling flag set, and the list hidden, for one scope.
class FillingScope {
 public:
  // The destructor undoes both steps, so an early return inside the scope still clears the flag
  // and turns painting back on. One example is FillList after a failed query.
  FillingScope(bool& flag, QWidget* list) : flag_(flag), list_(list) {
    flag_ = true;
    list_->setUpdatesEnabled(false);
  }
  ~FillingScope() {
    list_->setUpdatesEnabled(true);
    flag_ = false;
  }
  FillingScope(const FillingScope&) = delete;
  FillingScope& operator=(const FillingScope&) = delete;

 private:
  bool& flag_;
  QWidget* list_;
};

}  // namespace

CSingerPage::CSingerPage(CSetupBase* sheet, QWidget* parent)
    : CSetupPage(sheet, parent), ui_(std::make_unique<Ui::SingerPage>()) {
  ui_->setupUi(this);
}

CSingerPage::~CSingerPage() = default;

CColumnSortList* CSingerPage::List() const { return ui_->list1080; }
CPictureCtrl* CSingerPage::Picture() const { return ui_->picture1073; }
QString CSingerPage::SelectedName() const { return ui_->label1081->text(); }

// Finds the button by its object name, e.g. id 1074 looks up "button1074"; returns nullptr when no
// child has that name.
QPushButton* CSingerPage::Button(int id) const {
  return findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

void CSingerPage::OnInitPage() {
  CColumnSortList* list = List();
  list->AttachHeader();
  list->SetColumns(u"序号,50;   名  称,100; 拼 音,80;  类 别,80; 歌曲数量,80;");
  list->SetGridLines(true);
  list->SetRowHeight(14);
  list->SetColors(QColor::fromRgb(kListColor));
  list->installEventFilter(this);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, &CSingerPage::ShowPopup);
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CSingerPage::SelectionChanged);
  connect(list, &QAbstractItemView::doubleClicked, this, &CSingerPage::Edit);
  Button(1025)->hide();
  connect(Button(1074), &QPushButton::clicked, this, &CSingerPage::Add);
  connect(Button(1075), &QPushButton::clicked, this, &CSingerPage::Edit);
  connect(Button(1076), &QPushButton::clicked, this, &CSingerPage::Delete);
  connect(Button(1077), &QPushButton::clicked, this, &CSingerPage::Find);
  connect(Button(1078), &QPushButton::clicked, this, &CSingerPage::Refresh);
  connect(Button(1079), &QPushButton::clicked, this, &CSingerPage::Recount);
  connect(Button(1025), &QPushButton::clicked, this, &CSingerPage::Import);
  FillList();

  // The list stretches with the page. The picture, label and buttons keep their distance from the
  // right and top edges, and the group box also keeps its distance from the bottom edge.
  anchors_.Add(list, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
  anchors_.Add(ui_->picture1073, kAnchorRight | kAnchorTop);
  anchors_.Add(ui_->group1200, kAnchorRight | kAnchorTop | kAnchorBottom);
  anchors_.Add(ui_->label1081, kAnchorRight | kAnchorTop);
  for (int id : {1074, 1075, 1076, 1077, 1078, 1025, 1079}) anchors_.Add(Button(id), kAnchorRight | kAnchorTop);
  anchors_.Relayout(this);
}

void CSingerPage::resizeEvent(QResizeEvent* event) {
  CSetupPage::resizeEvent(event);
  anchors_.Relayout(this);
}

int CSingerPage::ExecDialog(QDialog& dialog) { return dialog.exec(); }

QString CSingerPage::PickImportFile() {
  return QFileDialog::getOpenFileName(this, {}, {}, QStringLiteral("DBF Files (*.dbf);;All Files (*.*)"));
}

// Writes columns 1 to 4 and keeps SingerID as the row data that Edit, Delete and Recount read
// back. Column 0, the row number, is set only by AppendRow, so an edited row keeps its number.
// "%4d" pads the count to four places, e.g. 7 becomes "   7".
void CSingerPage::SetRow(int row, const records::SingerRecord& singer) {
  CColumnSortList* list = List();
  list->SetCellText(row, 1, singer.Name);
  list->SetCellText(row, 2, singer.PY);
  list->SetCellText(row, 3, records::SingerCategoryName(singer.Type));
  list->SetCellText(row, 4, QString::asprintf("%4d", singer.SongCount).toStdU16String());
  list->SetRowData(row, singer.SingerID);
}

int CSingerPage::AppendRow(const records::SingerRecord& singer) {
  CColumnSortList* list = List();
  // Numbers the new row by the count before the insert, plus one: with 3 rows the new row goes at
  // index 3 and reads "4". A negative index means the insert failed and the cells are not written.
  const int row = list->InsertRow(list->RowCount(), Number(list->RowCount() + 1));
  if (row >= 0) SetRow(row, singer);
  return row;
}

void CSingerPage::FillList() {
  CColumnSortList* list = List();
  // The scope covers both the clearing and every append, so none of these selection changes reach
  // SelectionChanged.
  FillingScope filling(filling_, list);
  list->DeleteAllRows();
  const auto singers = records::ListSingers(Database(), condition_);
  if (!singers) return;  // a failed query leaves the list empty
  for (const records::SingerRecord& singer : *singers) AppendRow(singer);
}

void CSingerPage::SelectionChanged() {
  CColumnSortList* list = List();
  // The label and picture follow only a single selected row. With several rows selected, or none,
  // they keep what they last showed.
  if (filling_ || list->SelectedCount() > 1) return;
  const int row = list->NextSelectedRow(-1);
  if (row < 0) return;
  const std::u16string name = list->CellText(row, 1);
  ui_->label1081->setText(QString::fromStdU16String(name).left(kNameLabelMax));
  const std::filesystem::path picture = records::SingerPicturePath(name);
  // Releases the picture when there is no path or the file fails to load, so the previous singer's
  // picture does not stay on screen.
  if (picture.empty() || !ui_->picture1073->LoadFromFile(picture)) ui_->picture1073->Release();
  update();
}

void CSingerPage::Add() {
  CSingerEditDlg dialog(Database(), records::SingerRecord{}, true, this);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  records::SingerRecord singer = dialog.Singer();
  const auto id = records::AddSinger(Database(), singer);
  if (!id) {
    Error(u"保存歌星失败！");
    return;
  }
  // The id the table gave the new record goes into the row data, so later Edit and Delete calls
  // find this singer.
  singer.SingerID = *id;
  CColumnSortList* list = List();
  const int row = AppendRow(singer);
  list->UnselectAllRows();
  // Selecting the new row after clearing the others triggers SelectionChanged, which shows the new
  // singer's name and picture.
  list->SelectRow(row);
  list->scrollTo(list->model()->index(row, 0));
}

void CSingerPage::Edit() {
  CColumnSortList* list = List();
  const int row = list->NextSelectedRow(-1);
  if (row < 0) return;
  // The dialog starts from the stored record found by the row's SingerID, not from the cell texts.
  // A record that can no longer be read ends the command silently.
  const auto stored = records::ReadSinger(Database(), list->GetRowData(row));
  if (!stored) return;
  CSingerEditDlg dialog(Database(), *stored, false, this);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  if (!records::UpdateSinger(Database(), dialog.Singer())) {
    Error(u"保存歌星失败！");
    return;
  }
  SetRow(row, dialog.Singer());
}

void CSingerPage::Delete() {
  if (!Ask(u"此操作将会删除选定的歌星,是否继续?")) return;
  CColumnSortList* list = List();
  if (list->NextSelectedRow(-1) < 0) return;
  bool refused = false;
  {
    FillingScope filling(filling_, list);
    // Each selected row's SingerID is passed to DeleteSinger, and each refusal is reported back to
    // DeleteSelectedRows. The flag collects refusals so that a single error is shown after the
    // whole selection has been handled.
    list->DeleteSelectedRows([&](std::int32_t id) {
      if (records::DeleteSinger(Database(), id)) return true;
      refused = true;
      return false;
    });
  }
  // Shown after the scope closes, so the list has been repainted before the message box appears.
  if (refused) Error(u"删除歌星失败！");
}

void CSingerPage::Find() {
  CSingerFindDlg dialog(this);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  condition_ = dialog.Condition();
  FillList();
}

void CSingerPage::Refresh() {
  condition_.clear();
  FillList();
}

void CSingerPage::Recount() {
  if (!Ask(u"此操作可能需要几分钟时间，是否继续?")) return;
  CColumnSortList* list = List();
  std::vector<records::SingerRow> singers;
  singers.reserve(static_cast<std::size_t>(list->RowCount()));
  // Only the rows shown now are recounted, which means the current search condition limits the
  // recount.
  for (int row = 0; row < list->RowCount(); ++row) singers.push_back({list->GetRowData(row), list->CellText(row, 1)});
  QPushButton* button = Button(1079);
  const QString caption = button->text();
  const auto counts = records::RecountSingerSongs(Database(), singers, [&](int done) {
    // Updates the caption every 100 rows and at the last one: with 250 rows it shows 100, 200 and
    // 250.
    if (done % 100 == 0 || done == static_cast<int>(singers.size())) {
      button->setText(QStringLiteral("处理:%1").arg(done));
      button->repaint();
    }
  });
  button->setText(caption);
  if (!counts) {
    Error(u"扫描歌曲数失败！");
  } else {
    Information(u"扫描完成!");
  }
  // Refills the whole list, without the search, whether the recount succeeded or not, so the song
  // counts shown come from the table.
  condition_.clear();
  FillList();
}

void CSingerPage::Import() {
  const QString file = PickImportFile();
  if (file.isEmpty()) return;
  QPushButton* button = Button(1025);
  const QString caption = button->text();
  // Button 1025 stays hidden, so its caption alone would show nobody anything: the count is
  // shown in a progress window too, and events are handled while the file is read, so that
  // the program repaints and answers instead of freezing for the length of a large file.
  QProgressDialog shown(this);
  shown.setWindowTitle(QStringLiteral("导入歌星"));
  shown.setCancelButton(nullptr);
  // A range of 0 to 0 gives a busy indicator with no percentage, because the total number of
  // records is not known ahead of time.
  shown.setRange(0, 0);
  shown.setMinimumDuration(0);
  shown.setWindowModality(Qt::WindowModal);
  shown.setLabelText(QStringLiteral("处理:0"));
  shown.show();
  QCoreApplication::processEvents();
  QElapsedTimer since_shown;
  since_shown.start();
  const auto result = records::ImportSingers(Database(), file.toStdString(), [&](int handled) {
    button->setText(QStringLiteral("处理:%1").arg(handled));
    // The hidden button's caption follows every record. The dialog label and event handling are
    // updated at most once per kProgressPeriodMs, so repainting does not slow the import down.
    if (since_shown.elapsed() < kProgressPeriodMs) return;
    shown.setLabelText(button->text());
    QCoreApplication::processEvents();
    since_shown.restart();
  });
  shown.hide();
  button->setText(caption);
  // No result means the file could not be opened. A result with nothing stored adds the system's
  // error text when an error code came back. A success reports how many records were handled and
  // how many were imported.
  if (!result) {
    Error(u"打开数据库文件失败，请检查!");
    return;
  }
  if (!result->stored) {
    Error(result->error ? u"导入歌星失败！没有导入任何记录。\r\n原因: " + system::SystemErrorText(result->error)
                        : std::u16string(u"导入歌星失败！没有导入任何记录。"));
  } else {
    Information(QStringLiteral("导入成功，共处理%1条记录，导入%2条记录!").arg(result->handled).arg(result->imported).toStdU16String());
  }
  condition_.clear();
  FillList();
}

void CSingerPage::SelectAll() {
  CColumnSortList* list = List();
  // Painting is held off while every row is selected, so the list repaints once rather than once
  // per row.
  list->setUpdatesEnabled(false);
  list->SelectAllRows();
  list->setUpdatesEnabled(true);
  list->setFocus();
}

bool CSingerPage::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the list are handled here; every other event goes to the base class.
  if (watched != List() || event->type() != QEvent::KeyPress) return CSetupPage::eventFilter(watched, event);
  // The letter keys in either case, with or without modifiers.
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Insert: Add(); return true;
    case Qt::Key_Space: Edit(); return true;
    case Qt::Key_Delete: Delete(); return true;
    case Qt::Key_F: Find(); return true;
    case Qt::Key_R: Refresh(); return true;
    case Qt::Key_S: Recount(); return true;
    case Qt::Key_I: Import(); return true;
    case Qt::Key_A: SelectAll(); return true;
    default: return CSetupPage::eventFilter(watched, event);
  }
}

void CSingerPage::ShowPopup(const QPoint& at) {
  CColumnSortList* list = List();
  // Edit and Delete are disabled when no row is selected. Recount and Import are not offered in
  // this menu.
  const bool selected = list->NextSelectedRow(-1) >= 0;
  QMenu menu(this);
  menu.addAction(QStringLiteral(" 添加歌星 "), this, &CSingerPage::Add);
  menu.addAction(QStringLiteral(" 修 改 "), this, &CSingerPage::Edit)->setEnabled(selected);
  menu.addAction(QStringLiteral(" 删 除 "), this, &CSingerPage::Delete)->setEnabled(selected);
  menu.addSeparator();
  menu.addAction(QStringLiteral(" 查找... "), this, &CSingerPage::Find);
  menu.addAction(QStringLiteral(" 刷 新 "), this, &CSingerPage::Refresh);
  // The point arrives in viewport coordinates, so it is mapped from the viewport to place the menu
  // under the cursor.
  menu.exec(list->viewport()->mapToGlobal(at));
}

}  // namespace zr::admin
