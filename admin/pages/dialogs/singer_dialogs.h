// The Singer page's dialogs: one singer's details, and the search condition.
#pragma once

#include <QDialog>

#include <memory>

#include "shared/records/singer_table.h"

namespace Ui {
class SingerEditDlg;
class SingerFindDlg;
}

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

class CSingerEditDlg : public QDialog {
  Q_OBJECT
 public:
  /// Shows `singer`; a new singer gets its pinyin filled while its name is typed.
  CSingerEditDlg(CAdoConnection& connection, const records::SingerRecord& singer, bool new_singer,
                 QWidget* parent = nullptr);
  ~CSingerEditDlg() override;

  const records::SingerRecord& Singer() const { return singer_; }

 public slots:
  void accept() override;

 private:
  void NameChanged(const QString& name);

  std::unique_ptr<Ui::SingerEditDlg> ui_;
  CAdoConnection& connection_;
  records::SingerRecord singer_;
  bool new_singer_;
};

class CSingerFindDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSingerFindDlg(QWidget* parent = nullptr);
  ~CSingerFindDlg() override;

  /// The condition appended to the list query (empty when nothing is asked).
  const std::u16string& Condition() const { return condition_; }

 public slots:
  void accept() override;

 private:
  std::unique_ptr<Ui::SingerFindDlg> ui_;
  std::u16string condition_;
};

}  // namespace zr::admin
