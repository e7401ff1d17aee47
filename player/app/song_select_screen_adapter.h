// The selection screen the program runs: CSongSelectDlg's lists, skin and queue behind the
// interface the main window uses. Drawing, keys and the mouse of the screen come with its window.
#pragma once

#include "player/app/song_select_screen.h"
#include "player/selection/song_select_dlg.h"

class CZRPlayerDlg;

class CSongSelectScreen : public ISongSelectScreen, public zr::player::ISongSelectOwner {
 public:
  explicit CSongSelectScreen(CZRPlayerDlg& owner);
  ~CSongSelectScreen() override;

  void Place(const ScreenRect& rect, bool show) override;
  void SetSettings(const zr::records::MenuWindowSettings& window, const zr::records::KeyMapSettings& keys,
                   const zr::records::OtherSettings& other, int bigMenu) override;
  int PrepareLists(zr::CAdoConnection& connection) override;
  int QueuePop(zr::records::SongRecord& record) override { return dialog_.QueuePop(record); }
  int QueuePush(const zr::records::SongRecord& record, int save) override { return dialog_.QueuePush(record, save); }
  std::vector<zr::records::SongRecord> QueueRecords() const override { return dialog_.QueueRecords(); }
  void Redraw() override {}
  void OnKey(int virtualKey, int flags) override {}
  bool IsMouseActive() const override { return mouseActive_; }
  void SetMouseActive(int on) override { mouseActive_ = on != 0; }
  int GetHover() const override { return hover_; }
  void SetHover(int hover) override { hover_ = hover; }
  void ShowPopupMenu() override {}
  void FlushPlayCounts() override { dialog_.FlushPlayCounts(); }
  void SetPopups(zr::player::ISelectScreenPopups* popups) override { dialog_.SetPopups(popups); }

  // ISongSelectOwner
  void SaveQueueFile() override;

  zr::player::CSongSelectDlg& Dialog() { return dialog_; }
  bool Shown() const { return shown_; }

 private:
  CZRPlayerDlg& owner_;
  zr::player::CSongSelectDlg dialog_;
  bool shown_ = false;
  bool mouseActive_ = true;  // the screen starts in mouse mode
  int hover_ = 0;
};
