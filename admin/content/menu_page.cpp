/*
 * Edits the rows of the Menu or MenuB table in a sortable list. OnInitPage wires the list, the
 * buttons, the table combo and a key filter to the commands. Each command goes through the row
 * helpers in menu_rows on the page's one recordset, then changes only the list rows it touched.
 * Every list row keeps its MenuID as row data, which Modify, Delete and SelectionChanged use to
 * find the table row again. The suspended_ flag is set by SuspendScope while rows are added or
 * removed, and by OnOK; while it is set, selection changes load no picture.
 */
#include "admin/content/menu_page.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>

#include <vector>

#include "admin/content/menu_item_dlg.h"
#include "admin/content/menu_rows.h"
#include "admin/controls/column_sort_list.h"
#include "admin/controls/static_link.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "ui_menu_page.h"

namespace zr::admin {
namespace {

// Commands of the buttons and the right-click menu.
enum Command : int { kAdd = 1265, kModify = 1266, kDelete = 1267, kFind = 1268, kRefresh = 1269 };

void Error(const std::u16string& text) {
  system::ShowMessageBox(text, u"错误", system::kMbOk | system::kMbIconWarning);
}

bool Ask(const std::u16string& text) {
  return system::ShowMessageBox(text, u"提问", system::kMbYesNo | system::kMbIconQuestion) == system::kIdYes;
}

// Sets the suspend flag and hides the list's changes for one scope.
class SuspendScope {
 public:
  // The flag is set before painting is turned off, so any selection signal raised by rows changed
  // inside the scope finds the page suspended; the destructor turns painting back on and then
  // clears the flag, whatever it held before.
  SuspendScope(bool& flag, QWidget* list) : flag_(flag), list_(list) {
    flag_ = true;
    list_->setUpdatesEnabled(false);
  }
  ~SuspendScope() {
    list_->setUpdatesEnabled(true);
    flag_ = false;
  }
  SuspendScope(const SuspendScope&) = delete;
  SuspendScope& operator=(const SuspendScope&) = delete;

 private:
  bool& flag_;
  QWidget* list_;
};

}  // namespace

DLG_Func_Menu::DLG_Func_Menu(CSetupBase* sheet, QWidget* parent)
    : CSetupPage(sheet, parent), ui_(std::make_unique<Ui::MenuPage>()) {
  ui_->setupUi(this);
}

DLG_Func_Menu::~DLG_Func_Menu() = default;

CColumnSortList* DLG_Func_Menu::List() const { return ui_->list1085; }
CPictureCtrl* DLG_Func_Menu::Picture() const { return ui_->picture1091; }
QLabel* DLG_Func_Menu::SizeText() const { return ui_->label1217; }
QComboBox* DLG_Func_Menu::TableCombo() const { return ui_->combo1180; }

// Finds the button by object name, for example 1086 gives "button1086"; gives null when the form
// has no such child.
QPushButton* DLG_Func_Menu::Button(int id) const {
  return findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

void DLG_Func_Menu::OnInitPage() {
  CColumnSortList* list = List();
  list->AttachHeader();
  // Each entry is a column title followed by its width. The first column holds the row number and
  // the next eight hold the cells from MenuRowCells.
  list->SetColumns(u"序号,50;  菜单名,90;组ID,50;按键,50;最后,50;类型,50;满屏,50;  SQL,100;L/R/T/B,100;");
  list->SetGridLines(true);
  list->SetRowHeight(kRowHeight);
  list->SetColors(QColor::fromRgb(kListColor));
  list->installEventFilter(this);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu from ListMenu is a temporary of this expression, so it is destroyed as soon as exec
  // returns.
  connect(list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ListMenu()->exec(List()->viewport()->mapToGlobal(at)); });
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DLG_Func_Menu::SelectionChanged);
  connect(list, &QAbstractItemView::doubleClicked, this, &DLG_Func_Menu::Modify);

  // The recordset must have its connection before FillList below opens a query on it.
  recordset_.SetConnection(&Database());
  // The index is set before the signal is connected, so this does not call TableChanged; table_
  // already starts as "Menu".
  ui_->combo1180->setCurrentIndex(0);
  connect(ui_->combo1180, &QComboBox::currentIndexChanged, this, &DLG_Func_Menu::TableChanged);
  connect(Button(1086), &QPushButton::clicked, this, &DLG_Func_Menu::Add);
  connect(Button(1087), &QPushButton::clicked, this, &DLG_Func_Menu::Modify);
  connect(Button(1088), &QPushButton::clicked, this, &DLG_Func_Menu::Delete);
  connect(Button(1089), &QPushButton::clicked, this, &DLG_Func_Menu::Find);
  connect(Button(1090), &QPushButton::clicked, this, &DLG_Func_Menu::Refresh);
  connect(Button(1004), &QPushButton::clicked, this, &DLG_Func_Menu::ScaleSmallMenu);
  FillList();

  anchors_.Add(list, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->picture1091, ui_->label1217, ui_->combo1180}) {
    anchors_.Add(control, kAnchorRight | kAnchorTop);
  }
  for (int id : {1086, 1087, 1088, 1089, 1090, 1004}) anchors_.Add(Button(id), kAnchorRight | kAnchorTop);
  anchors_.Add(ui_->group1204, kAnchorRight | kAnchorTop | kAnchorBottom);
  anchors_.Relayout(this);
}

bool DLG_Func_Menu::OnOK() {
  suspended_ = true;
  return true;
}

void DLG_Func_Menu::resizeEvent(QResizeEvent* event) {
  CSetupPage::resizeEvent(event);
  anchors_.Relayout(this);
}

int DLG_Func_Menu::ExecDialog(QDialog& dialog) { return dialog.exec(); }

void DLG_Func_Menu::ShowMenuRow(const records::MenuRecord& record, int row) {
  CColumnSortList* list = List();
  // Example: with three rows, row 3 appends a fourth row whose number cell reads "4" and makes it
  // the only selected row. Row 1 overwrites cells 1 to 8 of the second row in place and keeps its
  // number and selection.
  if (row >= list->RowCount()) {
    row = list->InsertRow(list->RowCount(), text::Utf8ToUtf16(std::to_string(list->RowCount() + 1)));
    if (row < 0) return;
    list->scrollTo(list->model()->index(row, 0));
    list->UnselectAllRows();
    list->SelectRow(row);
  }
  const std::array<std::u16string, 8> cells = MenuRowCells(record);
  for (std::size_t i = 0; i < cells.size(); ++i) list->SetCellText(row, static_cast<int>(i) + 1, cells[i]);
  // The MenuID is the only link back to the table row; later commands read it with GetRowData.
  list->SetRowData(row, record.MenuID);
}

void DLG_Func_Menu::FillList() {
  CColumnSortList* list = List();
  {
    // The scope ends before ClearPicture, so painting is back on when the picture is cleared.
    SuspendScope suspend(suspended_, list);
    list->DeleteAllRows();
    if (const auto rows = ListMenuRows(recordset_, table_, filter_)) {
      for (const records::MenuRecord& record : *rows) ShowMenuRow(record, list->RowCount());
    }
    // Appending selects and shows each row in turn; a filled list starts at its top with none
    // selected.
    list->UnselectAllRows();
    list->scrollToTop();
  }
  ClearPicture();
}

void DLG_Func_Menu::TableChanged(int index) {
  table_ = std::u16string(MenuTableForIndex(index));
  // The list always shows the table that modify and delete work on.
  FillList();
}

void DLG_Func_Menu::ClearPicture() {
  ui_->picture1091->Release();
  ui_->label1217->setText({});
  update();
}

void DLG_Func_Menu::SelectionChanged() {
  CColumnSortList* list = List();
  // While the page is suspended, or when several rows are selected, the picture and size text stay
  // as they were.
  if (suspended_ || list->SelectedCount() > 1) return;
  const int row = list->NextSelectedRow(-1);
  if (row < 0) return;
  const auto bytes = ReadMenuPicture(recordset_, table_, list->GetRowData(row));
  // A row that cannot be read leaves the previous picture on screen; only an empty BMP, or one
  // that fails to load, clears it.
  if (!bytes) return;
  if (!bytes->empty() && ui_->picture1091->LoadFromMemory(*bytes)) {
    const QSize size = ui_->picture1091->PictureSize();
    ui_->label1217->setText(QString::fromStdU16String(PictureSizeText(size.width(), size.height())));
    update();
    return;
  }
  ClearPicture();
}

void DLG_Func_Menu::Add() {
  CMenuItemDlg dialog(this);
  dialog.SetRecord({}, true);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  records::MenuRecord record = dialog.GetRecord();
  // Only a result of exactly 1 counts as saved; on any other result the list is left unchanged.
  if (records::WriteMenuRow(recordset_, table_, record, true) != 1) {
    Error(u"保存菜单失败！");
    return;
  }
  // The new row is appended at the end whatever its MenuID; the next FillList puts it in MenuID
  // order.
  ShowMenuRow(record, List()->RowCount());
}

void DLG_Func_Menu::Modify() {
  CColumnSortList* list = List();
  const int row = list->NextSelectedRow(-1);
  if (row < 0) return;
  records::MenuRecord record;
  // The dialog is filled from the table, not from the list cells. A row that cannot be read ends
  // the command without a message.
  if (records::ReadMenuRow(recordset_, table_, list->GetRowData(row), record) != 1) return;
  CMenuItemDlg dialog(this);
  dialog.SetRecord(record, false);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  record = dialog.GetRecord();
  if (records::WriteMenuRow(recordset_, table_, record, false) != 1) {
    Error(u"保存菜单失败！");
    return;
  }
  ShowMenuRow(record, row);
}

void DLG_Func_Menu::Delete() {
  // The question comes first; with no row selected, a Yes then changes nothing.
  if (!Ask(u"此操作将会删除选定的菜单,是否继续?")) return;
  CColumnSortList* list = List();
  std::vector<int> deleted;
  bool refused = false;
  for (int row = list->NextSelectedRow(-1); row >= 0; row = list->NextSelectedRow(row)) {
    if (records::DeleteMenuRow(recordset_, table_, list->GetRowData(row)) == 1) {
      deleted.push_back(row);
    } else {
      refused = true;
    }
  }
  if (deleted.empty() && !refused) return;
  {
    // A row leaves the list only when the table lost it; the others keep their numbers.
    SuspendScope suspend(suspended_, list);
    // Rows are removed from the highest index down, so removing one never shifts the index of a
    // row still to be removed.
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) list->DeleteRow(*it);
  }
  if (refused) Error(u"删除菜单失败！");
}

void DLG_Func_Menu::Find() {
  QInputDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("查找菜单"));
  dialog.setLabelText(QStringLiteral("菜单名或组ID包含:"));
  // The dialog opens with the current filter. Accepting an empty text clears the filter, so every
  // row is listed again.
  dialog.setTextValue(QString::fromStdU16String(filter_));
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  filter_ = dialog.textValue().toStdU16String();
  FillList();
}

void DLG_Func_Menu::Refresh() {
  filter_.clear();
  FillList();
}

void DLG_Func_Menu::SelectAll() {
  CColumnSortList* list = List();
  list->setUpdatesEnabled(false);
  list->SelectAllRows();
  list->setUpdatesEnabled(true);
  list->setFocus();
}

void DLG_Func_Menu::ScaleSmallMenu() {
  // Converts Menu even while MenuB is shown, and asks no question first.
  if (!ScaleMenuTable(Database())) {
    Error(u"转换小菜单失败！");
    return;
  }
  // The list is refilled only when it shows the converted table; a MenuB list is left as it is.
  if (table_ == kScaledMenuTable) FillList();
}

std::unique_ptr<QMenu> DLG_Func_Menu::ListMenu() {
  // Modify and Delete are disabled when no row is selected; Add, Find and Refresh stay enabled.
  const bool selected = List()->NextSelectedRow(-1) >= 0;
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(QStringLiteral(" 添加菜单 "), this, &DLG_Func_Menu::Add)->setData(kAdd);
  QAction* modify = menu->addAction(QStringLiteral(" 修 改 "), this, &DLG_Func_Menu::Modify);
  modify->setData(kModify);
  modify->setEnabled(selected);
  QAction* remove = menu->addAction(QStringLiteral(" 删 除 "), this, &DLG_Func_Menu::Delete);
  remove->setData(kDelete);
  remove->setEnabled(selected);
  menu->addSeparator();
  menu->addAction(QStringLiteral(" 查找... "), this, &DLG_Func_Menu::Find)->setData(kFind);
  menu->addAction(QStringLiteral(" 刷 新 "), this, &DLG_Func_Menu::Refresh)->setData(kRefresh);
  return menu;
}

bool DLG_Func_Menu::eventFilter(QObject* watched, QEvent* event) {
  if (watched != List() || event->type() != QEvent::KeyPress) return CSetupPage::eventFilter(watched, event);
  // Virtual keys: a letter acts whether or not Shift is held.
  switch (static_cast<QKeyEvent*>(event)->key()) {
    // Returning true consumes each handled key, so the list does not also act on it.
    case Qt::Key_Insert: Add(); return true;
    case Qt::Key_Space: Modify(); return true;
    case Qt::Key_Delete: Delete(); return true;
    case Qt::Key_F: Find(); return true;
    case Qt::Key_R: Refresh(); return true;
    case Qt::Key_A: SelectAll(); return true;
    default: return CSetupPage::eventFilter(watched, event);
  }
}

}  // namespace zr::admin
