// What the Song page and the master table page share: a list of a song table shown from its
// rows as they are read, a sort list that rebuilds it, the find criteria, the information texts
// of the selected song, and the small preview that plays it. Each page adds its own commands.
#pragma once

#include <QApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/app/setup_page.h"
#include "admin/controls/anchor_layout.h"
#include "admin/pages/song_list.h"
#include "admin/pages/song_preview.h"
#include "admin/pages/song_rows.h"

class QComboBox;
class QDialog;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace zr::admin {

class CColumnSortList;

/// One information text: its label's id, its caption and the list column it shows.
struct SongInfoLabel {
  int id;
  const char16_t* caption;
  int column;
};

/// The controls a page gives the shared part.
struct SongListControls {
  CColumnSortList* list = nullptr;
  QComboBox* sort = nullptr;
  std::vector<SongInfoLabel> information;
  SongPreviewControls preview;
};

class CSongListPage : public CSetupPage {
  Q_OBJECT
 public:
  static constexpr QRgb kListColor = 0xFFEDBFAF;  // RGB(237,191,175)

  CSongListPage(CSetupBase* sheet, QWidget* parent);
  ~CSongListPage() override;

  CColumnSortList* List() const { return controls_.list; }
  CSongPreview& PreviewBox() { return *preview_; }
  const SongFindCriteria& Criteria() const { return criteria_; }
  bool Busy() const { return busy_; }
  /// The first selected row, -1 when none.
  int SelectedRow() const;
  /// Selects every row (busy meanwhile) and gives the list the focus.
  void SelectAll();
  /// The preview stops with the sheet.
  bool OnOK() override;

 protected:
  /// Keeps the busy flag set, and the list's drawing off, for one scope.
  class BusyScope {
   public:
    BusyScope(bool& flag, QWidget* list, bool freeze_list = true);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    bool& flag_;
    QWidget* list_;
  };
  class WaitCursor {
   public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
  };

  /// Called once the page's form is made, before OnInitPage.
  void SetControls(SongListControls controls);
  /// The list's columns, colours, menu, keys and selection, the sort rows and the preview.
  void InitList(std::u16string_view columns, const std::vector<std::u16string_view>& sort_rows);

  /// The rows of the table for the sort row and criteria as they are; null when the query fails.
  virtual std::shared_ptr<CSongListStore> ReadRows(int sort_row, const SongFindCriteria& criteria) = 0;
  /// What the preview plays for the song of `song_id`; nothing when there is no file.
  virtual std::optional<PreviewSong> PreviewSongOf(const std::u16string& song_id) = 0;
  /// The list's right-click menu.
  virtual void OpenListMenu(const QPoint& global) = 0;
  /// The page's command for a key pressed in the list; false for a key it does not take.
  virtual bool ListKey(int key) = 0;
  /// The double click on a row (edit).
  virtual void RowActivated() = 0;

  /// Rebuilds the list from the table with the sort row and the criteria.
  void RefreshList();
  /// Runs the find dialog in `mode`; when it is confirmed, takes its criteria and rebuilds.
  void FindSongs(int mode);
  /// Clears the criteria and rebuilds.
  void RefreshAll();
  /// Shows `song` at `row`, or as a new last row numbered on when `row` is the row count or more.
  void ShowSong(const SongListFields& song, int row);
  /// Takes the deleted rows out of the list and renumbers the rest from 1.
  void RemoveRows(const std::vector<int>& rows);
  /// The information texts as the selection is: the captions when nothing is selected, the
  /// selected row's texts for one row, unchanged for several.
  void ShowInformation();
  void SetCriteria(const SongFindCriteria& criteria) { criteria_ = criteria; }
  bool& BusyFlag() { return busy_; }
  CAnchorLayout& Anchors() { return anchors_; }
  void MarkInitialised() { initialised_ = true; }

  /// Runs a dialog modally; tests answer it instead.
  virtual int ExecDialog(QDialog& dialog);
  /// The page's button "button<id>" and label "label<id>".
  QPushButton* Button(int id) const;
  QLabel* Label(int id) const;

  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectionChanged();
  void ResetInformation();

  SongListControls controls_;
  CSongPreview* preview_ = nullptr;  // a child of the page
  CAnchorLayout anchors_;
  SongFindCriteria criteria_;
  bool busy_ = false;
  bool initialised_ = false;
};

}  // namespace zr::admin
