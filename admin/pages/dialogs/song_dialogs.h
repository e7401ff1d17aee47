// The Song page's dialogs: one song's details, the find criteria, and the typed confirmation
// before song files are deleted. None of them writes to the database.
#pragma once

#include <QComboBox>
#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "admin/pages/song_rows.h"

namespace Ui {
class SongEditDlg;
class SongFindDlg;
class DeleteConfirmDlg;
}

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

// What the song edit dialogs of both song tables share.

/// Appends `rows` to `combo`.
template <std::size_t N>
void FillRows(QComboBox* combo, const std::array<std::u16string_view, N>& rows) {
  for (std::u16string_view row : rows) combo->addItem(QString::fromUtf16(row.data(), static_cast<qsizetype>(row.size())));
}
/// Selects `row` of `combo`, or none for a row outside it.
void SetComboRow(QComboBox* combo, int row);
/// A refused input: `text` under "输入有误" with a warning, then the focus to `focus`.
void InputWrong(const std::u16string& text, QWidget* focus);
/// For a singer missing from table Singer: asks whether to go on (No the default); on No the
/// focus goes to `singer_edit`. True to go on.
bool ContinueWithMissingSinger(QWidget* singer_edit);

/// Asks for a file to open; empty when none is chosen. Tests answer in place of the dialog.
using FilePicker = std::function<QString()>;

class CSongEditDlg : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { kAdd, kEdit };

  /// Shows `record`; in add mode its SongID is the new self-added number.
  CSongEditDlg(CAdoConnection& connection, const SongEditRecord& record, Mode mode, QWidget* parent = nullptr);
  ~CSongEditDlg() override;

  const SongEditRecord& Record() const { return record_; }
  /// Whether "修改更新到总歌库" was ticked: the edit goes to the master table too.
  bool WriteBack() const { return write_back_; }
  /// Whether the request count is to be written: always for a new song, for an edit only when
  /// the user changed the count the dialog showed.
  bool RequestCountChanged() const { return count_changed_; }
  void SetFilePicker(FilePicker picker) { file_picker_ = std::move(picker); }

  /// The word-count row for a title (-1 for none) and the pinyin text filled in while typing.
  static int WordCountRow(const QString& title);
  static QString TypedPinyin(const QString& title);

 public slots:
  void accept() override;
  void OnBrowseFile();

 private:
  void OnNameChange(const QString& title);
  void OnManualNumber(bool ticked);

  std::unique_ptr<Ui::SongEditDlg> ui_;
  CAdoConnection& connection_;
  SongEditRecord record_;
  Mode mode_;
  bool write_back_ = false;
  bool count_changed_ = false;
  FilePicker file_picker_;
};

class CSongFindDlg : public QDialog {
  Q_OBJECT
 public:
  /// Mode 0 is the Song page's: the SrcCode box stays hidden; any other mode shows it.
  explicit CSongFindDlg(int mode, QWidget* parent = nullptr);
  ~CSongFindDlg() override;

  const SongFindCriteria& Criteria() const { return criteria_; }

 public slots:
  void accept() override;

 private:
  std::unique_ptr<Ui::SongFindDlg> ui_;
  SongFindCriteria criteria_;
};

class CDeleteConfirmDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CDeleteConfirmDlg(QWidget* parent = nullptr);
  ~CDeleteConfirmDlg() override;

 private:
  std::unique_ptr<Ui::DeleteConfirmDlg> ui_;
};

}  // namespace zr::admin
