// The master song table page: table AllSong of Tarvo.dat as a filterable list with a sort
// choice, the commands that add, edit, delete, find and export songs, the song library and
// ranking imports from dBase files, and the Song page's preview of the selected song.
#pragma once

#include <QString>

#include <memory>

#include "admin/app/setup_page.h"
#include "admin/content/all_song_rows.h"
#include "admin/controls/anchor_layout.h"
#include "admin/pages/song_preview.h"

class QDialog;
class QLabel;
class QMenu;
class QPushButton;

namespace Ui {
class AllSongPage;
}

namespace zr::admin {

class CColumnSortList;

class CAllSongPage : public CSetupPage {
  Q_OBJECT
 public:
  static constexpr QRgb kListColor = 0xFFEDBFAF;  // RGB(237,191,175)

  explicit CAllSongPage(CSetupBase* sheet, QWidget* parent = nullptr);
  ~CAllSongPage() override;

  CColumnSortList* List() const;
  CSongPreview& Preview() { return *preview_; }
  CAllSongRows& Rows() { return rows_; }
  const SongFindCriteria& Criteria() const { return criteria_; }
  bool Busy() const { return busy_; }
  /// The first selected row, -1 when none.
  int SelectedRow() const;

  // Commands of the buttons, the menu and the list keys.
  void OnAddSong();
  void OnEditSong();
  void OnDeleteSongs();
  void OnFindSongs();
  void OnRefresh();
  void OnImportSongLibrary();
  void OnImportRanking();
  void OnExportList();
  void SelectAll();
  /// Rebuilds the list from the table with the sort row and the find criteria.
  void RefreshAllSongList();
  /// The list's right-click menu.
  std::unique_ptr<QMenu> ListMenu();
  bool OnOK() override;

 protected:
  void OnInitPage() override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  /// Runs a dialog modally; tests answer it instead.
  virtual int ExecDialog(QDialog& dialog);
  /// The dBase file to import; empty when none is chosen.
  virtual QString ChooseDbfFile();

 private:
  void SelectionChanged();
  void ShowAllSongRow(const records::AllSongRecord& record, int row);
  void ResetInformation();
  QPushButton* Button(int id) const;
  QLabel* Label(int id) const;
  /// Runs one import with the caption of `button` showing its progress, then reports and
  /// rebuilds the unfiltered list.
  template <class Import>
  void RunImport(int button, Import import);

  std::unique_ptr<Ui::AllSongPage> ui_;
  CAllSongRows rows_;
  CSongPreview* preview_ = nullptr;  // a child of the page
  CAnchorLayout anchors_;
  SongFindCriteria criteria_;
  bool busy_ = false;
  bool initialised_ = false;
};

}  // namespace zr::admin
