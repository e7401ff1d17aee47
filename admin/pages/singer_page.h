// The sheet's Singer page: the list of table Singer with the selected singer's picture, and the
// commands that add, edit, delete, find, recount and import singers.
#pragma once

#include <QString>

#include <memory>
#include <string>

#include "admin/app/setup_page.h"
#include "admin/controls/anchor_layout.h"
#include "shared/records/singer_table.h"

class QDialog;
class QPushButton;

namespace Ui {
class SingerPage;
}

namespace zr::admin {

class CColumnSortList;
class CPictureCtrl;

class CSingerPage : public CSetupPage {
  Q_OBJECT
 public:
  static constexpr QRgb kListColor = 0xFFEDBFAF;  // RGB(237,191,175)

  explicit CSingerPage(CSetupBase* sheet, QWidget* parent = nullptr);
  ~CSingerPage() override;

  CColumnSortList* List() const;
  CPictureCtrl* Picture() const;
  QString SelectedName() const;
  const std::u16string& Condition() const { return condition_; }
  bool Filling() const { return filling_; }

  void Add();
  void Edit();
  void Delete();
  void Find();
  void Refresh();
  void Recount();
  void Import();
  void SelectAll();
  /// Refills the list from the table with the search condition.
  void FillList();

 protected:
  void OnInitPage() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  /// Runs a dialog modally; tests answer it instead.
  virtual int ExecDialog(QDialog& dialog);
  /// The dBase file to import; empty when none is chosen.
  virtual QString PickImportFile();

 private:
  void SelectionChanged();
  void ShowPopup(const QPoint& at);
  int AppendRow(const records::SingerRecord& singer);
  void SetRow(int row, const records::SingerRecord& singer);
  QPushButton* Button(int id) const;

  std::unique_ptr<Ui::SingerPage> ui_;
  std::u16string condition_;
  bool filling_ = false;
  CAnchorLayout anchors_;
};

}  // namespace zr::admin
