// The start-up tip: the shortcut keys and where to get songs, with the check box that keeps it
// from showing at the next start.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TipDlg;
}

class CTipDlg : public QDialog {
  Q_OBJECT

 public:
  /// `showFlag` 0 checks "not again"; `site` is the vendor's download page.
  CTipDlg(int showFlag, const QString& site, QWidget* parent = nullptr);
  ~CTipDlg() override;
  /// 1 when the tip shows at the next start.
  int ShowFlag() const { return showFlag_; }
  /// The tip's twenty lines, joined by line feeds.
  static QString TipText(const QString& site);

 private:
  std::unique_ptr<Ui::TipDlg> ui_;
  int showFlag_;
};
