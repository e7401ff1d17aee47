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

#include "admin/app/setup_page.h"
#include "admin/controls/anchor_layout.h"
#include "admin/pages/song_preview.h"
#include "admin/pages/song_rows.h"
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

class CColumnSortList;

class CSongPage : public CSetupPage {
  Q_OBJECT
 public:
  static constexpr QRgb kListColor = 0xFFEDBFAF;  // RGB(237,191,175)
  /// Opens the song-book printing for the page's second recordset (menu item 1235).
  using PrintListHandler = std::function<void(CAdoRecordset& second)>;

  explicit CSongPage(CSetupBase* sheet, QWidget* parent = nullptr);
  ~CSongPage() override;

  CColumnSortList* List() const;
  widgets::CVideoWidget* Video() const { return preview_->Video(); }
  CMediaPlayer& Preview() { return preview_->Player(); }
  CAdoRecordset& SecondRecordset() { return second_; }
  const SongFindCriteria& Criteria() const { return criteria_; }
  bool Busy() const { return busy_; }
  bool Enlarged() const { return preview_->Enlarged(); }
  bool PositionTimerActive() const { return preview_->PositionTimerActive(); }
  /// The first selected row, -1 when none.
  int SelectedRow() const;
  void SetPrintListHandler(PrintListHandler handler) { print_list_ = std::move(handler); }

  // Commands of the buttons, the menus and the list keys.
  void OnAddSong();
  void OnBatchAdd();
  void OnEditSong();
  void OnDeleteSongs();
  void OnFindSongs();
  void OnRefresh();
  void ScanSongFolders();
  void SelectAll();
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
  void OnPlayPause() { preview_->OnPlayPause(); }
  void OnSwitchTrack() { preview_->OnSwitchTrack(); }
  void OnReplay() { preview_->OnReplay(); }
  /// Moves the seek bar to `position` (clamped to 0..1000) and the song with it.
  void SeekTo(int position) { preview_->SeekTo(position); }
  /// The double click: the enlarged (or full-screen) picture and back.
  void ToggleEnlarged() { preview_->ToggleEnlarged(); }
  /// Stops the preview and resets its buttons.
  void StopPreview() { preview_->Stop(); }
  bool OnOK() override;

 protected:
  void OnInitPage() override;
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  /// Runs a dialog modally; tests answer it instead.
  virtual int ExecDialog(QDialog& dialog);
  /// The help dialog shown once after the page first opens.
  virtual void ShowHelp();
  /// The files of a batch add; empty when none are chosen.
  virtual QStringList PickBatchFiles();
  /// The song-list file to import, or the one to export to (an existing one confirmed).
  virtual QString PickImportFile();
  virtual QString PickExportFile();

 private:
  void SelectionChanged();
  void ShowSongRow(const SongEditRecord& record, int row);
  void ResetInformation();
  /// The information texts for the selection as it is: the captions when nothing is selected,
  /// the selected row's texts for one row, unchanged for several.
  void ShowInformation();
  bool ResolvePreviewFile(std::string& path);
  QPushButton* Button(int id) const;
  QLabel* Label(int id) const;

  std::unique_ptr<Ui::SongPage> ui_;
  CAdoRecordset working_;
  CAdoRecordset second_;
  CSongPreview* preview_ = nullptr;  // a child of the page
  CAnchorLayout anchors_;
  SongFindCriteria criteria_;
  PrintListHandler print_list_;
  QBasicTimer help_timer_;
  bool busy_ = false;
  bool initialised_ = false;
};

}  // namespace zr::admin
