/*
 * Builds the selection dialog together with its widget and timer host, and turns the dialog's
 * owner requests into calls on CZRPlayerDlg. The constructor gives the dialog its owner and
 * timers, builds the widget on the dialog, and then hands the dialog that widget. The destructor
 * runs the dialog's OnDestroy and then clears both pointers. Playback commands pass straight to
 * the main window's logic and return its result. Engine queries answer 0, or do nothing, when
 * there is no engine.
 */
#include "player/app/song_select_screen_adapter.h"

#include <QWidget>

#include "player/app/zr_player_dlg.h"

CSongSelectScreen::CSongSelectScreen(CZRPlayerDlg& owner, QWidget* ownerWidget)
    : owner_(owner), ownerWidget_(ownerWidget) {
  // The owner and the timer host are set before the widget exists, because the widget is built on
  // this dialog. The dialog learns of the widget only after it is made.
  dialog_.SetOwner(this);
  dialog_.SetTimers(&timers_);
  widget_ = std::make_unique<zr::player::CSelectScreenWidget>(dialog_, ownerWidget);
  dialog_.SetWindow(widget_.get());
}

// OnDestroy runs while the widget and timers still exist. Members are destroyed only after this
// body, and widget_ and timers_ go before dialog_ because they are declared after it.
CSongSelectScreen::~CSongSelectScreen() {
  dialog_.OnDestroy();
  // The dialog's pointers to the widget and the timer host are cleared before widget_ and timers_
  // are destroyed.
  dialog_.SetWindow(nullptr);
  dialog_.SetTimers(nullptr);
}

void CSongSelectScreen::Place(const ScreenRect& rect, bool show) {
  // The widget and the dialog both get the same rect as left, top, width and height. The screen is
  // shown only after both know its place.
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

// Returns 0 when there is no engine. Otherwise it returns whatever GetPosition wrote into value,
// which starts at 0.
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

// Without an engine the request is dropped.
void CSongSelectScreen::SetVideoCursorVisible(int show) {
  if (owner_.Engine()) owner_.Engine()->SetCursorVisible(show);
}

// ownerWidget_ may be null when no main window was given; then nothing is activated.
void CSongSelectScreen::FocusMainWindow() {
  if (ownerWidget_) ownerWidget_->activateWindow();
}

// The window is activated first. Qt gives focus to a widget in an inactive window only when that
// window becomes active.
void CSongSelectScreen::TakeFocus() {
  widget_->activateWindow();
  widget_->setFocus(Qt::OtherFocusReason);
}

// Each of these forwards to the main window's logic and returns its status unchanged.
int CSongSelectScreen::Stop() { return owner_.Stop(); }
int CSongSelectScreen::TogglePause() { return owner_.TogglePause(); }
int CSongSelectScreen::Replay() { return owner_.Replay(); }
int CSongSelectScreen::SwitchVocal() { return owner_.SwitchVocal(); }
int CSongSelectScreen::StepVolume(int steps) { return owner_.StepVolume(steps); }
int CSongSelectScreen::StepMic(int steps) { return owner_.StepMic(steps); }
int CSongSelectScreen::ToggleMute(int show) { return owner_.ToggleMute(show); }
int CSongSelectScreen::ToggleTvOutput(int mode) { return owner_.ToggleTvOutput(mode); }
int CSongSelectScreen::Seek(long ms) { return owner_.Seek(ms); }
void CSongSelectScreen::ClosePlayback() { owner_.ClosePlayback(); }
void CSongSelectScreen::ShowTipDialog() { owner_.ShowTipDialog(); }
void CSongSelectScreen::PostQuitRequest() { owner_.PostQuitRequest(); }
std::string CSongSelectScreen::ProgramFolder() const { return owner_.ProgramFolder(); }
std::string CSongSelectScreen::MachineId() const { return owner_.MachineId(); }

void CSongSelectScreen::ShowBlinking(std::u16string_view text, int on) {
  // The view is copied into an owned string for the recording popup.
  owner_.RecordingPopup().ShowBlinking(std::u16string(text), on);
}

void CSongSelectScreen::PlaySoundFile(const std::filesystem::path& file) {
  // The sound player is made on the first sound and kept for later ones.
  if (!sounds_) sounds_ = std::make_unique<zr::audio::CSoundPlayer>();
  sounds_->PlayFile(file);
}

void CSongSelectScreen::StoreSkinFile(const std::u16string& fileName) {
  // The skin name is stored in the shared other-settings and written to the database at once.
  owner_.Other().SkinFile = fileName;
  owner_.SaveOtherSettings();
}

zr::player::SystemTime CSongSelectScreen::LocalNow() const { return owner_.LocalNow(); }
