// The master song table page: table AllSong of Tarvo.dat as a filterable list with a sort
// choice, the commands that add, edit, delete, find and export songs, the song library and
// ranking imports from dBase files, and the Song page's preview of the selected song.
#pragma once

#include <QString>

#include <memory>

#include "admin/content/all_song_rows.h"
#include "admin/pages/song_list_page.h"

class QDialog;
class QLabel;
class QMenu;
class QPushButton;

namespace Ui {
class AllSongPage;
}

namespace zr::admin {

class CAllSongPage : public CSongListPage {
  Q_OBJECT
 public:
  explicit CAllSongPage(CSetupBase* sheet, QWidget* parent = nullptr);
  ~CAllSongPage() override;

  CSongPreview& Preview() { return PreviewBox(); }
  CAllSongRows& Rows() { return rows_; }

  // Commands of the buttons, the menu and the list keys.
  void OnAddSong();
  void OnEditSong();
  void OnDeleteSongs();
  void OnFindSongs();
  void OnRefresh();
  void OnImportSongLibrary();
  void OnImportRanking();
  void OnExportList();
  /// Rebuilds the list from the table with the sort row and the find criteria.
  void RefreshAllSongList();
  /// The list's right-click menu.
  std::unique_ptr<QMenu> ListMenu();

 protected:
  void OnInitPage() override;
  std::shared_ptr<CSongListStore> ReadRows(int sort_row, const SongFindCriteria& criteria) override;
  std::optional<PreviewSong> PreviewSongOf(const std::u16string& song_id) override;
  void OpenListMenu(const QPoint& global) override;
  bool ListKey(int key) override;
  void RowActivated() override { OnEditSong(); }

  /// The dBase file to import; empty when none is chosen.
  virtual QString ChooseDbfFile();

 private:
  void ShowAllSongRow(const records::AllSongRecord& record, int row);
  /// Runs one import with the caption of `button` showing its progress, then reports and
  /// rebuilds the unfiltered list.
  template <class Import>
  void RunImport(int button, Import import);

  std::unique_ptr<Ui::AllSongPage> ui_;
  CAllSongRows rows_;
};

}  // namespace zr::admin
