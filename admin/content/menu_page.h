// The menu editor page: the rows of Menu (the small menu) or MenuB (the big menu) of the sheet's
// database, the selected row's picture, and the commands that add, modify, delete, find and
// refresh rows and convert the small menu's rectangles by 0.65.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <string_view>

#include "admin/app/setup_page.h"
#include "admin/controls/anchor_layout.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/menu_record.h"

class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QPushButton;

namespace Ui {
class MenuPage;
}

namespace zr::admin {

class CColumnSortList;
class CPictureCtrl;

class DLG_Func_Menu : public CSetupPage {
  Q_OBJECT
 public:
  static constexpr QRgb kListColor = 0xFFEDBFAF;  // RGB(237,191,175)
  static constexpr int kRowHeight = 14;

  explicit DLG_Func_Menu(CSetupBase* sheet, QWidget* parent = nullptr);
  ~DLG_Func_Menu() override;

  CColumnSortList* List() const;
  CPictureCtrl* Picture() const;
  QLabel* SizeText() const;
  QComboBox* TableCombo() const;
  QPushButton* Button(int id) const;
  /// The table the page edits: "Menu" or "MenuB".
  const std::u16string& Table() const { return table_; }
  const std::u16string& Filter() const { return filter_; }

  void Add();
  void Modify();
  void Delete();
  void Find();
  void Refresh();
  void SelectAll();
  /// Asks, then converts the rectangles of Menu (whatever the page shows) by 0.65.
  void ScaleSmallMenu();
  /// Lists every row of the current table that the filter keeps, in MenuID order.
  void FillList();
  /// Shows `record` in list row `row`; a row at or past the end appends one, numbered on,
  /// scrolled into view and made the only selected row.
  void ShowMenuRow(const records::MenuRecord& record, int row);
  /// The list's right-click menu, with the command ids as the actions' data.
  std::unique_ptr<QMenu> ListMenu();

  /// The sheet is closing: no picture is loaded after this.
  bool OnOK() override;

 protected:
  void OnInitPage() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  /// Runs a dialog modally; tests answer it instead.
  virtual int ExecDialog(QDialog& dialog);

 private:
  void TableChanged(int index);
  void SelectionChanged();
  void ClearPicture();

  std::unique_ptr<Ui::MenuPage> ui_;
  CAdoRecordset recordset_;
  std::u16string table_{u"Menu"};
  std::u16string filter_;
  bool suspended_ = false;
  CAnchorLayout anchors_;
};

}  // namespace zr::admin
