// The menu editor's item dialog: one row of Menu or MenuB, its texts, hot key, page kind,
// flags, picture file and ten rectangles.
#pragma once

#include <QDialog>

#include <array>
#include <memory>

#include "shared/records/menu_record.h"

class QLineEdit;

namespace Ui {
class MenuItemDlg;
}

namespace zr::admin {

class CMenuItemDlg : public QDialog {
  Q_OBJECT
 public:
  /// Longest texts the record's buffers hold.
  static constexpr int kNameMax = 16;
  static constexpr int kGroupIdMax = static_cast<int>(records::MenuRecord::kGroupIdUnits) - 1;
  static constexpr int kSqlMax = static_cast<int>(records::MenuRecord::kSqlUnits) - 1;
  static constexpr int kBmpFileMax = static_cast<int>(records::MenuRecord::kBmpFileUnits) - 1;

  explicit CMenuItemDlg(QWidget* parent = nullptr);
  ~CMenuItemDlg() override;

  /// The row to edit; a new row starts with every value empty or 0 (the type "无").
  void SetRecord(const records::MenuRecord& record, bool is_new);
  /// The record after the dialog was confirmed.
  const records::MenuRecord& GetRecord() const { return record_; }

  /// The four number edits of rectangle `n` (1 to 10): x, y, width, height.
  std::array<QLineEdit*, 4> RectEdits(int n) const;

 public slots:
  void accept() override;

 protected:
  /// The picture file chosen in the file dialog; empty when none is chosen.
  virtual QString PickPictureFile();

 private:
  void Browse();
  void ShowRecord(const records::MenuRecord& record);

  std::unique_ptr<Ui::MenuItemDlg> ui_;
  records::MenuRecord record_;
};

}  // namespace zr::admin
