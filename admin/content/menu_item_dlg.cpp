/*
 * Edits one menu row in a dialog that keeps its own copy of the record. SetRecord stores the row
 * and fills the edits, starting from an empty record for a new row. Accept checks every text
 * length and every rectangle number before writing any field of the copy, so a refused entry
 * leaves the copy unchanged and the dialog open. GetRecord then hands back the copy. The rectangle
 * edits are found by object name through a table of control ids.
 */
#include "admin/content/menu_item_dlg.h"

#include <QFileDialog>
#include <QRegularExpressionValidator>

#include <climits>

#include "admin/app/input_checks.h"
#include "ui_menu_item_dlg.h"

namespace zr::admin {
namespace {

// The ids of the number edits of each rectangle, in x, y, width, height order.
constexpr std::array<std::array<int, 4>, records::MenuRecord::kRectCount> kRectEditIds = {{
    {1099, 1101, 1102, 1103}, {1104, 1105, 1106, 1107}, {1108, 1109, 1110, 1111},
    {1112, 1113, 1114, 1115}, {1116, 1117, 1118, 1119}, {1120, 1121, 1122, 1123},
    {1124, 1125, 1126, 1127}, {1128, 1129, 1130, 1131}, {1132, 1133, 1134, 1135},
    {1136, 1137, 1138, 1139},
}};

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

CMenuItemDlg::CMenuItemDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::MenuItemDlg>()) {
  ui_->setupUi(this);
  for (const std::u16string_view name : records::MenuEndTypeNames()) {
    // Each item's data is its position, so the first name stands for code 0 and the second for 1,
    // and a stored code selects its item by data.
    ui_->combo1096->addItem(QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())),
                            ui_->combo1096->count());
  }
  // Number-only edits: digits may be typed, nothing else.
  auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  // One validator, owned by the dialog, serves all the rectangle edits; rectangles are counted
  // from 1, as RectEdits expects.
  for (int n = 1; n <= static_cast<int>(records::MenuRecord::kRectCount); ++n) {
    for (QLineEdit* edit : RectEdits(n)) edit->setValidator(digits);
  }
  connect(ui_->button1100, &QPushButton::clicked, this, &CMenuItemDlg::Browse);
  connect(ui_->buttonOk, &QPushButton::clicked, this, &CMenuItemDlg::accept);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &CMenuItemDlg::reject);
  // A default record fills every edit, so none starts blank.
  ShowRecord({});
}

CMenuItemDlg::~CMenuItemDlg() = default;

std::array<QLineEdit*, 4> CMenuItemDlg::RectEdits(int n) const {
  // at() throws std::out_of_range for an n outside 1 to 10; n 2 gives ids 1104 to 1107, found as
  // "edit1104" and so on.
  const std::array<int, 4>& ids = kRectEditIds.at(static_cast<std::size_t>(n - 1));
  std::array<QLineEdit*, 4> edits{};
  for (std::size_t i = 0; i < ids.size(); ++i) edits[i] = findChild<QLineEdit*>(QStringLiteral("edit%1").arg(ids[i]));
  return edits;
}

void CMenuItemDlg::SetRecord(const records::MenuRecord& record, bool is_new) {
  // Fields that accept does not write keep the values passed here, even for a new row, whose edits
  // start from an empty record.
  record_ = record;
  ShowRecord(is_new ? records::MenuRecord{} : record);
}

void CMenuItemDlg::ShowRecord(const records::MenuRecord& record) {
  ui_->edit1092->setText(ToQ(record.Name));
  ui_->edit1093->setText(ToQ(record.GroupID));
  ui_->edit1098->setText(ToQ(record.SQL));
  // The editor never reads BMP back into a path: the picture file starts empty.
  ui_->edit1091->clear();
  ui_->check1095->setChecked(record.IsEnd != 0);
  ui_->check1097->setChecked(record.IsFull != 0);
  ui_->key1094->SetKey(record.Key);

  // A stored page kind the list does not offer (the player's own codes) shows as one more item
  // with its number, and stays unless another is chosen.
  QComboBox* types = ui_->combo1096;
  while (types->count() > static_cast<int>(records::kMenuEndTypeCount)) types->removeItem(types->count() - 1);
  if (record.EndType < 0 || record.EndType >= records::kMenuEndTypeCount) {
    types->addItem(QString::number(record.EndType), record.EndType);
  }
  // Matches by data: an in-range kind lands on its own position, and any other kind on the added
  // item.
  types->setCurrentIndex(types->findData(record.EndType));

  for (int n = 1; n <= static_cast<int>(records::MenuRecord::kRectCount); ++n) {
    const records::MenuRect& rect = record.Rect[static_cast<std::size_t>(n - 1)];
    const std::array<QLineEdit*, 4> edits = RectEdits(n);
    const std::array<std::int32_t, 4> values = {rect.X, rect.Y, rect.Width, rect.Height};
    for (std::size_t i = 0; i < edits.size(); ++i) edits[i]->setText(QString::number(values[i]));
  }
}

QString CMenuItemDlg::PickPictureFile() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("BMP"));
  dialog.setNameFilters({QStringLiteral("JPG Files (*.jpg)"), QStringLiteral("BMP Files (*.bmp)"),
                         QStringLiteral("All Files (*.*)")});
  // A cancel gives an empty text, which Browse ignores.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

void CMenuItemDlg::Browse() {
  const QString file = PickPictureFile();
  if (!file.isEmpty()) ui_->edit1091->setText(file);
}

void CMenuItemDlg::accept() {
  // Longer texts are refused rather than cut: the record's buffers hold no more.
  const auto name = TakeText(ui_->edit1092, kNameMax);
  if (!name) return;
  const auto group = TakeText(ui_->edit1093, kGroupIdMax);
  if (!group) return;
  const auto sql = TakeText(ui_->edit1098, kSqlMax);
  if (!sql) return;
  const auto picture = TakeText(ui_->edit1091, kBmpFileMax);
  if (!picture) return;
  std::array<records::MenuRect, records::MenuRecord::kRectCount> rects{};
  for (int n = 1; n <= static_cast<int>(records::MenuRecord::kRectCount); ++n) {
    std::array<std::int32_t, 4> values{};
    const std::array<QLineEdit*, 4> edits = RectEdits(n);
    for (std::size_t i = 0; i < edits.size(); ++i) {
      // The bounds are the whole 32-bit range, matching the record's int32 fields.
      const auto value = TakeInteger(edits[i], INT_MIN, INT_MAX);
      if (!value) return;
      values[i] = *value;
    }
    // Designators must follow MenuRect's declaration order, X, Width, Y, Height, while values[]
    // keeps the edits' x, y, width, height order.
    rects[static_cast<std::size_t>(n - 1)] = {.X = values[0], .Width = values[2], .Y = values[1], .Height = values[3]};
  }

  record_.Name = name->toStdU16String();
  record_.GroupID = group->toStdU16String();
  record_.SQL = sql->toStdU16String();
  record_.BmpFile = picture->toStdU16String();
  record_.Key = ui_->key1094->Key();  // the virtual key alone, without modifiers
  record_.IsEnd = ui_->check1095->isChecked() ? 1 : 0;
  // The item's data is the kind's code, and for the added item that code is the stored number
  // itself.
  record_.EndType = ui_->combo1096->currentData().toInt();
  record_.IsFull = ui_->check1097->isChecked() ? 1 : 0;
  record_.Rect = rects;
  // Closes only after every field is written.
  QDialog::accept();
}

}  // namespace zr::admin
