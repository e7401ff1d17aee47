#include "player/app/song_select_screen_adapter.h"

#include "player/app/zr_player_dlg.h"

CSongSelectScreen::CSongSelectScreen(CZRPlayerDlg& owner) : owner_(owner) { dialog_.SetOwner(this); }

CSongSelectScreen::~CSongSelectScreen() { dialog_.OnDestroy(); }

void CSongSelectScreen::Place(const ScreenRect& rect, bool show) {
  dialog_.SetWindowRect(rect.left, rect.top, rect.Width(), rect.Height());
  shown_ = show;
}

void CSongSelectScreen::SetSettings(const zr::records::MenuWindowSettings& window,
                                    const zr::records::KeyMapSettings& keys, const zr::records::OtherSettings& other,
                                    int bigMenu) {
  dialog_.SetSettings(window, keys, other, bigMenu);
}

int CSongSelectScreen::PrepareLists(zr::CAdoConnection& connection) { return dialog_.PrepareLists(connection); }

void CSongSelectScreen::SaveQueueFile() { owner_.SaveQueueFile(); }
