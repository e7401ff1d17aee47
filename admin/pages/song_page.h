// The sheet's Song page: table Song as a sortable, filterable list, the commands that add, edit,
// delete and find songs and bring the table in line with the song folders, the song-list files,
// and a small preview of the selected song.
#pragma once

#include <QBasicTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "admin/pages/song_list_page.h"
#include "shared/db/ado_recordset.h"

class QDialog;
class QLabel;
class QMenu;
class QPushButton;

namespace Ui {
class SongPage;
}

namespace zr::widgets {
class CVideoWidget;
}

namespace zr::admin {

class CSongPage : public CSongListPage {
  Q_OBJECT
 public:
  /// Opens the song-book printing for the page's second recordset (menu item 1235).
  using PrintListHandler = std::function<void(CAdoRecordset& second)>;

  explicit CSongPage(CSetupBase* sheet, QWidget* parent = nullptr);
  ~CSongPage() override;

  widgets::CVideoWidget* Video() { return PreviewBox().Video(); }
  CMediaPlayer& Preview() { return PreviewBox().Player(); }
  CAdoRecordset& SecondRecordset() { return second_; }
  bool Enlarged() { return PreviewBox().Enlarged(); }
  bool PositionTimerActive() { return PreviewBox().PositionTimerActive(); }
  void SetPrintListHandler(PrintListHandler handler) { print_list_ = std::move(handler); }

  // Commands of the buttons, the menus and the list keys.
  void OnAddSong();
  void OnBatchAdd();
  void OnEditSong();
  void OnDeleteSongs();
  void OnFindSongs();
  void OnRefresh();
  void ScanSongFolders();
  void OnExportList();
  void OnPrintList();
  void OnImportSongList();
  void OnExportSongList();
  /// Rebuilds the list from the table with the sort row and the find criteria.
  void RefreshSongList();

  /// The list's right-click menu and the song-list menu of button 1019.
  std::unique_ptr<QMenu> ListMenu();
  std::unique_ptr<QMenu> SongListMenu();

  // The preview.
  void OnPlayPause() { PreviewBox().OnPlayPause(); }
  void OnSwitchTrack() { PreviewBox().OnSwitchTrack(); }
  void OnReplay() { PreviewBox().OnReplay(); }
  /// Moves the seek bar to `position` (clamped to 0..1000) and the song with it.
  void SeekTo(int position) { PreviewBox().SeekTo(position); }
  /// The double click: the enlarged (or full-screen) picture and back.
  void ToggleEnlarged() { PreviewBox().ToggleEnlarged(); }
  /// Stops the preview and resets its buttons.
  void StopPreview() { PreviewBox().Stop(); }

 protected:
  void OnInitPage() override;
  void timerEvent(QTimerEvent* event) override;
  std::shared_ptr<CSongListStore> ReadRows(int sort_row, const SongFindCriteria& criteria) override;
  std::optional<PreviewSong> PreviewSongOf(const std::u16string& song_id) override;
  void OpenListMenu(const QPoint& global) override;
  bool ListKey(int key) override;
  void RowActivated() override { OnEditSong(); }

  /// The help dialog shown once after the page first opens.
  virtual void ShowHelp();
  /// The files of a batch add; empty when none are chosen.
  virtual QStringList PickBatchFiles();
  /// The song-list file to import, or the one to export to (an existing one confirmed).
  virtual QString PickImportFile();
  virtual QString PickExportFile();

 private:
  void ShowSongRow(const SongEditRecord& record, int row);
  bool ResolvePreviewFile(const std::u16string& song_id, std::string& path);

  std::unique_ptr<Ui::SongPage> ui_;
  CAdoRecordset working_;
  CAdoRecordset second_;
  PrintListHandler print_list_;
  QBasicTimer help_timer_;
};

}  // namespace zr::admin
