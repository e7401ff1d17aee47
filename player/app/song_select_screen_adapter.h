// The selection screen the program runs: CSongSelectDlg's lists, skin and queue behind the
// interface the main window uses. Drawing, keys and the mouse of the screen come with its window.
#pragma once

#include "player/app/song_select_screen.h"
#include <memory>

#include "platform/audio/sound_player.h"
#include "player/app/timer_host.h"
#include "player/selection/select_screen_widget.h"
#include "player/selection/song_select_dlg.h"

class CZRPlayerDlg;
class QWidget;

// Owns the selection dialog, its widget, its timers and a lazily made sound player. The
// ISongSelectScreen side forwards the main window's calls to dialog_, and the ISongSelectOwner
// side carries the dialog's requests back to CZRPlayerDlg.
class CSongSelectScreen : public ISongSelectScreen, public zr::player::ISongSelectOwner {
 public:
  /// The screen of `owner`, its window owned by `ownerWidget` (the main window; may be null).
  explicit CSongSelectScreen(CZRPlayerDlg& owner, QWidget* ownerWidget = nullptr);
  // Runs the dialog's OnDestroy and detaches it from its window and timers before they are
  // destroyed.
  ~CSongSelectScreen() override;

  void Place(const ScreenRect& rect, bool show) override;
  void SetSettings(const zr::records::MenuWindowSettings& window, const zr::records::KeyMapSettings& keys,
                   const zr::records::OtherSettings& other, int bigMenu) override;
  int PrepareLists(zr::CAdoConnection& connection) override;
  // Forwards to the dialog; it returns 0 and leaves record untouched when the queue is empty.
  int QueuePop(zr::records::SongRecord& record) override { return dialog_.QueuePop(record); }
  int QueuePush(const zr::records::SongRecord& record, int save) override { return dialog_.QueuePush(record, save); }
  int QueuePushFront(const zr::records::SongRecord& record) override { return dialog_.QueuePushFront(record); }
  std::vector<zr::records::SongRecord> QueueRecords() const override { return dialog_.QueueRecords(); }
  void Redraw() override { dialog_.Redraw(); }
  // flags is not passed on; the dialog sees only the key code.
  void OnKey(int virtualKey, int flags) override { dialog_.OnKey(virtualKey); }
  bool IsMouseActive() const override { return dialog_.IsMouseActive(); }
  void SetMouseActive(int on) override { dialog_.SetMouseActive(on); }
  int GetHover() const override { return dialog_.GetHover(); }
  void SetHover(int hover) override { dialog_.SetHover(hover); }
  void TakeFocus() override;
  void ShowPopupMenu() override { dialog_.ShowPopupMenu(); }
  void FlushPlayCounts() override { dialog_.FlushPlayCounts(); }
  void KeepPlayCountsIn(const std::filesystem::path& file) override { dialog_.KeepPlayCountsIn(file); }
  void TakeSkinsOpenedAhead(std::unique_ptr<zr::player::SkinsAhead> skins) override {
    dialog_.TakeSkinsOpenedAhead(std::move(skins));
  }
  void SetPopups(zr::player::ISelectScreenPopups* popups) override { dialog_.SetPopups(popups); }

  // ISongSelectOwner
  void SaveQueueFile() override;
  zr::records::SongRecord CurrentSong() const override;
  double PlayPosition() override;
  double PlayDuration() override;
  void SetVideoCursorVisible(int show) override;
  void FocusMainWindow() override;
  int Stop() override;
  int TogglePause() override;
  int Replay() override;
  int SwitchVocal() override;
  int StepVolume(int steps) override;
  int StepMic(int steps) override;
  int ToggleMute(int show) override;
  int ToggleTvOutput(int mode) override;
  int Seek(long ms) override;
  void ClosePlayback() override;
  void ShowTipDialog() override;
  void PostQuitRequest() override;
  std::string ProgramFolder() const override;
  std::string MachineId() const override;
  void ShowBlinking(std::u16string_view text, int on) override;
  void PlaySoundFile(const std::filesystem::path& file) override;
  void StoreSkinFile(const std::u16string& fileName) override;
  zr::player::SystemTime LocalNow() const override;

  // Direct access to the owned dialog and widget. Window() dereferences widget_, which the
  // constructor always sets.
  zr::player::CSongSelectDlg& Dialog() { return dialog_; }
  zr::player::CSelectScreenWidget& Window() { return *widget_; }
  // Whether the dialog reports itself visible.
  bool Shown() const { return dialog_.Visible(); }

 private:
  // The main window's logic. It must outlive this screen, since every owner request calls into it.
  CZRPlayerDlg& owner_;
  // May be null; FocusMainWindow then does nothing.
  QWidget* ownerWidget_ = nullptr;
  // Declared before timers_ and widget_, so it is built before them and destroyed after them.
  zr::player::CSongSelectDlg dialog_;
  // The dialog's timer host, handed over in the constructor by address.
  CQtTimerHost timers_;
  // Built in the constructor body from dialog_ and ownerWidget_, so it exists for the whole life
  // of this object.
  std::unique_ptr<zr::player::CSelectScreenWidget> widget_;
  std::unique_ptr<zr::audio::CSoundPlayer> sounds_;  // made at the first sound
};
