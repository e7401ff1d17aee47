// The song-list export dialog: the sort keys, the target name, the fields and their order, the
// layout and the encoding of a send list (".zrl") or a text export of table Song.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class ExportListDlg;
}

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

class CExportListDlg : public QDialog {
  Q_OBJECT
 public:
  /// Asks for the target's name; empty when none is chosen.
  using SavePicker = std::function<QString()>;

  /// `source` 0 is the Song page, 1 the master-table page; the rows come from Song either way.
  CExportListDlg(CAdoConnection& connection, int source, QWidget* parent = nullptr);
  ~CExportListDlg() override;

  void SetSavePicker(SavePicker picker) { save_picker_ = std::move(picker); }
  int Source() const { return source_; }
  /// The codes of the ticked fields in list order.
  std::vector<int> ChosenFields() const;
  /// The checked key of sort row 0..2, or -1.
  int SortKey(int row) const;

 public slots:
  void accept() override;
  void OnBrowse();
  void OnCheckAll();
  void OnClearAll();

 private:
  std::unique_ptr<Ui::ExportListDlg> ui_;
  CAdoConnection& connection_;
  int source_;
  SavePicker save_picker_;
};

}  // namespace zr::admin
