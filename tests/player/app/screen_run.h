// The main window started over fakes with its real selection screen on a venue with the default
// skin; optionally with the program's own main window widget, so keys arrive as a user's do.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/player_fakes.h"
#include "player/app/player_window_widget.h"
#include "player/app/song_select_screen_adapter.h"
#include "tools/make-skin/skin_maker.h"

namespace zr::player::testing {

/// Writes the default skin "经典" into the venue's Skin folder; empty on success, else why not.
inline std::string MakeDefaultSkin(TestVenue& venue) {
  std::string error;
  const std::string password = settings::CVenueSettings(venue.Path() / "ZR.ini").DatabasePassword();
  if (!tools::MakeSkin(venue.Path() / "Skin" / "JD_gb.zrn", password, u"经典", error)) return error.empty() ? "no skin" : error;
  return {};
}

/// The popup texts the selection screen shows, in order.
class RecordingPopups : public ISelectScreenPopups {
 public:
  void ShowText(std::u16string_view text, int) override { texts.emplace_back(text); }
  void ShowMessage(std::u16string_view text) override { texts.emplace_back(text); }
  std::vector<std::u16string> texts;
};

/// What a run is started with besides the venue.
struct ScreenRunOptions {
  std::vector<MonitorInfo> monitors = {{{0, 0, 1024, 768}, true}};
  /// The program's main window widget instead of the fake window.
  bool realWindow = false;
  /// The local time the window tells; the system's when empty.
  std::function<SystemTime()> now;
  std::string machineIdentifier = "run";
  /// The engine starts only files that exist, as the real one (so a missing ZRBack.zrv fails).
  bool missingFilesFail = false;
};

struct ScreenRun {
  explicit ScreenRun(TestVenue& venue, ScreenRunOptions options = {}) {
    rig.window.monitors = std::move(options.monitors);
    rig.engine.failMissingFiles = options.missingFilesFail;
    if (options.realWindow) window = std::make_unique<CPlayerWindowWidget>();
    PlayerParts parts;
    parts.window = window ? static_cast<IPlayerWindow*>(window.get()) : &rig.window;
    parts.timers = &rig.timers;
    parts.engine = &rig.engine;
    parts.mixers = &rig.mixers;
    parts.programFolder = venue.Folder();
    parts.machineIdentifier = options.machineIdentifier;
    parts.closeWaitMs = 0;
    if (options.now) parts.now = std::move(options.now);
    parts.makeSelectScreen = [this](CZRPlayerDlg& owner) {
      auto made = std::make_unique<CSongSelectScreen>(owner, window.get());
      screen = made.get();
      return made;
    };
    dialog = std::make_unique<CZRPlayerDlg>(std::move(parts));
    if (window) window->SetDialog(dialog.get());
    dialog->OnInitDialog();
    // The start-up hands the screen the status popup; this run records the screen's messages.
    if (screen) screen->SetPopups(&popups);
  }
  ~ScreenRun() {
    dialog.reset();
    if (window) window->SetDialog(nullptr);
  }
  CSongSelectDlg& Select() { return screen->Dialog(); }
  std::vector<std::u16string> StripTexts() {
    std::vector<std::u16string> texts;
    for (const auto& item : Select().StripItems()) {
      if (item.kind == CanvasItem::Text) texts.push_back(item.text);
    }
    return texts;
  }
  void EndSong() {
    rig.engine.events.push_back(1);
    dialog->OnGraphNotify(0, rig.engine.tag);
  }

  PlayerRig rig{""};
  RecordingPopups popups;
  CSongSelectScreen* screen = nullptr;
  std::unique_ptr<CPlayerWindowWidget> window;  // before the dialog: it outlives it
  std::unique_ptr<CZRPlayerDlg> dialog;
};

}  // namespace zr::player::testing
