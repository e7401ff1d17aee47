// The song-book dialog: the venue name, the print options and three rows of sort keys; its
// buttons preview or print table Song as a song book through a CPrnFrame.
#pragma once

#include <QDialog>

#include <array>
#include <memory>
#include <optional>

#include "admin/printing/print_frame.h"
#include "admin/printing/song_book_layout.h"
#include "admin/printing/song_book_painter.h"

class QButtonGroup;
class QPaintDevice;
class QPrinter;

namespace Ui {
class PrintListDlg;
}

namespace zr {
class CAdoRecordset;
}

namespace zr::admin {

class CPrintListDlg : public QDialog {
  Q_OBJECT
 public:
  /// The dialog prints the songs of `recordset`'s connection (the recordset runs its query).
  explicit CPrintListDlg(CAdoRecordset& recordset, QWidget* parent = nullptr);
  ~CPrintListDlg() override;

  /// Shows the dialog modally and returns its result. The preview hides the dialog while it is
  /// open, which would end a plain exec(), so the dialog runs its own loop.
  int DoModal();

  /// The options and sort keys the controls hold now.
  PrintOptions ReadOptions() const;
  /// Enables and sets the dependent options after a change of the headings options.
  void ApplyOptionRules();

  /// "预 览" and "打 印".
  void OnPreview();
  void OnPrint();

  /// The job's steps: lays out the book for the current controls, and draws one page.
  void PreparePrinting(CPrintInfo& info);
  void PrintPage(QPainter& painter, CPrintInfo& info);

  const CSongBookLayout& Layout() const { return layout_; }

 protected:
  /// The print dialog for `printer`; false when cancelled.
  virtual bool ChoosePrinter(QPrinter& printer, QWidget* parent);

 private:
  void OpenFrame(bool directPrint);

  CAdoRecordset& recordset_;
  std::unique_ptr<Ui::PrintListDlg> ui_;
  std::array<QButtonGroup*, 3> rows_{};
  CSongBookLayout layout_;
  std::u16string webSite_;
  // The painter's fonts are made for one device; remade when the job's device changes.
  std::optional<CSongBookPainter> painter_;
  const QPaintDevice* paintedDevice_ = nullptr;
  int paintedDpi_ = 0;
};

}  // namespace zr::admin
