// The master song edit dialog: one AllSong row to add or edit. New songs get the next number of
// the chosen language and, while the title is typed, its pinyin initials and word count. The
// dialog reads the database (numbers, singers) and writes nothing.
#pragma once

#include <QDialog>

#include <memory>

#include "shared/records/all_song_record.h"

namespace Ui {
class AllSongEditDlg;
}

namespace zr::admin {

class CAllSongRows;

class CAllSongEditDlg : public QDialog {
  Q_OBJECT
 public:
  /// Shows `record`; with `add` the number comes from the language list and the title fills the
  /// pinyin and word count. `rows` lends the database for the number and the singer check.
  CAllSongEditDlg(CAllSongRows& rows, const records::AllSongRecord& record, bool add, QWidget* parent = nullptr);
  ~CAllSongEditDlg() override;

  /// The record after the dialog was confirmed.
  const records::AllSongRecord& GetRecord() const { return record_; }

 public slots:
  void accept() override;

 private:
  void OnLanguageChange();
  void OnTitleChange(const QString& title);

  std::unique_ptr<Ui::AllSongEditDlg> ui_;
  CAllSongRows& rows_;
  records::AllSongRecord record_;
  bool add_;
};

}  // namespace zr::admin
