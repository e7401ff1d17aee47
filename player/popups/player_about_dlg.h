// The about box of the player's window menu.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class PlayerAboutDlg;
}

class CPlayerAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CPlayerAboutDlg(QWidget* parent = nullptr);
  ~CPlayerAboutDlg() override;

 private:
  std::unique_ptr<Ui::PlayerAboutDlg> ui_;
};
