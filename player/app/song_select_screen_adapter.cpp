#include "player/app/song_select_screen_adapter.h"

#include <QWidget>

#include "player/app/zr_player_dlg.h"

CSongSelectScreen::CSongSelectScreen(CZRPlayerDlg& owner, QWidget* ownerWidget)
    : owner_(owner), ownerWidget_(ownerWidget) {
  dialog_.SetOwner(this);
  dialog_.SetTimers(&timers_);
  widget_ = std::make_unique<zr::player::CSelectScreenWidget>(dialog_, ownerWidget);
  dialog_.SetWindow(widget_.get());
}

CSongSelectScreen::~CSongSelectScreen() {
  dialog_.OnDestroy();
  dialog_.SetWindow(nullptr);
  dialog_.SetTimers(nullptr);
}

void CSongSelectScreen::Place(const ScreenRect& rect, bool show) {
  widget_->PlaceAt(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
  dialog_.SetWindowRect(rect.left, rect.top, rect.Width(), rect.Height());
  if (show) dialog_.ShowScreen(true);
}

void CSongSelectScreen::SetSettings(const zr::records::MenuWindowSettings& window,
                                    const zr::records::KeyMapSettings& keys, const zr::records::OtherSettings& other,
                                    int bigMenu) {
  dialog_.SetSettings(window, keys, other, bigMenu);
}

int CSongSelectScreen::PrepareLists(zr::CAdoConnection& connection) { return dialog_.PrepareLists(connection); }

void CSongSelectScreen::SaveQueueFile() { owner_.SaveQueueFile(); }

zr::records::SongRecord CSongSelectScreen::CurrentSong() const { return owner_.GetCurrentSong(); }

double CSongSelectScreen::PlayPosition() {
  double value = 0;
  if (owner_.Engine()) owner_.Engine()->GetPosition(&value);
  return value;
}

double CSongSelectScreen::PlayDuration() {
  double value = 0;
  if (owner_.Engine()) owner_.Engine()->GetDuration(&value);
  return value;
}

void CSongSelectScreen::SetVideoCursorVisible(int show) {
  if (owner_.Engine()) owner_.Engine()->SetCursorVisible(show);
}

void CSongSelectScreen::FocusMainWindow() {
  if (ownerWidget_) ownerWidget_->activateWindow();
}

void CSongSelectScreen::TakeFocus() {
  widget_->activateWindow();
  widget_->setFocus(Qt::OtherFocusReason);
}
