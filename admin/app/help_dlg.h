// The help dialog: how songs and singers are added.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class HelpDlg;
}

namespace zr::admin {

class CHelpDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CHelpDlg(QWidget* parent = nullptr);
  ~CHelpDlg() override;

  /// The text the dialog shows.
  static QString HelpText();

 private:
  std::unique_ptr<Ui::HelpDlg> ui_;
};

}  // namespace zr::admin
