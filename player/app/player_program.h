// The player program put together: window, engine, mixers, timers, the main window's class and
// the selection screen, run until the window ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/audio/mixer_device.h"
#include "platform/audio/mixer_roles.h"
#include "player/app/song_select_screen.h"

class CZRPlayerDlg;
class QApplication;

struct PlayerProgramOptions {
  /// The selection screen; CSongSelectScreen when empty.
  std::function<std::unique_ptr<ISongSelectScreen>(CZRPlayerDlg& owner)> makeSelectScreen;
  /// The mixer system; the venue PC's own (OpenVenueMixerSystem) when null.
  std::unique_ptr<zr::audio::IMixerSystem> mixers;
  /// Called with the dialog once its start-up ran (tests look at it here).
  std::function<void(CZRPlayerDlg& dialog)> afterStart;
};

/// The mixer element names of the venue's ZR.ini ([Mixer] Master, Microphone, Wave); empty where
/// it names none.
zr::audio::AlsaElementNames MixerElementNames(const std::string& programFolder);

/// Runs the player's main window in `app` until it ends; the program's exit code.
int RunPlayer(QApplication& app, PlayerProgramOptions options = {});
