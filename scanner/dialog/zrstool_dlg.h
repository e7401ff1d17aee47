// The scanner's main dialog. It only reads its fields, asks for folders and files and forwards
// each button to CScanSession, which does the work; tests replace the two pickers.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "scanner/session/scan_session.h"

namespace Ui {
class CZRSToolDlg;
}

namespace zr::scanner {

class CZRSToolDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CZRSToolDlg(QWidget* parent = nullptr);
  ~CZRSToolDlg() override;

  CScanSession& Session() { return session_; }

 protected:
  /// The folder browser; the chosen path, or an empty text when cancelled.
  virtual QString PickFolder();
  /// The save dialog of the export; the chosen path, or an empty text when cancelled.
  virtual QString PickSaveFile();

 private:
  void OnBrowseRoot();
  void OnRescan();
  void OnExportSongList();
  void OnAbout();
  /// Reads the start number field; reports and gives nothing when it is not an integer.
  std::optional<int> ReadStartNumber();
  /// The root edit's text as a file name.
  std::string RootText() const;
  /// The maintain button is offered after a successful scan of the folder the edit shows.
  void UpdateMaintainButton();

  std::unique_ptr<Ui::CZRSToolDlg> ui_;
  CScanSession session_;
};

}  // namespace zr::scanner
