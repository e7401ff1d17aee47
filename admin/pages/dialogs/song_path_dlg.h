// The folder dialog of the Other page's song folder list.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class SongPathDlg;
}

namespace zr::admin {

class CSongPathDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSongPathDlg(const QString& folder, QWidget* parent = nullptr);
  ~CSongPathDlg() override;

  /// The confirmed folder, trimmed.
  const QString& Folder() const { return folder_; }

 public slots:
  void accept() override;

 protected:
  /// The folder browser; empty when nothing is chosen.
  virtual QString PickFolder();

 private:
  void Browse();

  std::unique_ptr<Ui::SongPathDlg> ui_;
  QString folder_;
};

}  // namespace zr::admin
