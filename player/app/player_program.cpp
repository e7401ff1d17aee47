#include "player/app/player_program.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <iostream>

#include "platform/audio/venue_mixer.h"
#include "platform/system/message_box.h"
#include "platform/system/profile_ini.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "platform/widgets/modal_windows.h"
#include "player/app/machine_identifier.h"
#include "player/app/player_window_widget.h"
#include "player/app/song_select_screen_adapter.h"
#include "player/app/termination_watch.h"
#include "player/app/timer_host.h"
#include "player/app/zr_player_dlg.h"
#include "player/playback/playback_engine.h"
#include "player/popups/popup_widget.h"
#include "player/popups/tip_dlg.h"
#include "shared/settings/venue_settings.h"

zr::audio::AlsaElementNames MixerElementNames(const std::string& programFolder) {
  std::filesystem::path ini = zr::system::FindIgnoringCase(std::filesystem::path(programFolder) / "ZR.ini");
  zr::audio::AlsaElementNames names;
  if (ini.empty()) return names;
  const zr::system::CProfileIni profile(ini);
  names.master = profile.GetString("Mixer", "Master", names.master);
  names.microphone = profile.GetString("Mixer", "Microphone", names.microphone);
  names.wave = profile.GetString("Mixer", "Wave", names.wave);
  return names;
}

int RunPlayer(QApplication& app, PlayerProgramOptions options) {
  const std::string folder = zr::system::ProgramFolder();
  CPlayerWindowWidget window;
  CMediaPlayerEngine engine;
  CQtTimerHost timers;
  std::unique_ptr<zr::audio::IMixerSystem> mixers = std::move(options.mixers);
  if (!mixers) mixers = zr::audio::OpenVenueMixerSystem(MixerElementNames(folder));

  // Set by the system's stop request (below); from then on no dialog of the player's opens.
  bool stopRequested = false;

  PlayerParts parts;
  parts.window = &window;
  parts.timers = &timers;
  parts.engine = &engine;
  parts.mixers = mixers.get();
  parts.makeSelectScreen = options.makeSelectScreen;
  if (!parts.makeSelectScreen) {
    parts.makeSelectScreen = [&window](CZRPlayerDlg& owner) { return std::make_unique<CSongSelectScreen>(owner, &window); };
  }
  parts.makePopupWindow = [](PopupKind, IPopupContent& content) -> std::unique_ptr<IPopupWindow> {
    return std::make_unique<CPopupWidget>(content);
  };
  parts.makeTimers = []() -> std::unique_ptr<ITimerHost> { return std::make_unique<CQtTimerHost>(); };
  parts.runTipDialog = [&window, &stopRequested](int showFlag) {
    if (stopRequested) return showFlag;
    CTipDlg tip(showFlag, QString::fromStdString(zr::settings::WebSite()), &window);
    tip.exec();
    return tip.ShowFlag();
  };
  parts.stopRequested = [&stopRequested] { return stopRequested; };
  parts.programFolder = folder;
  parts.machineIdentifier = MachineIdentifier();
  CZRPlayerDlg dialog(std::move(parts));
  window.SetDialog(&dialog);
  bool ended = false;
  window.SetOnEnded([&] {
    ended = true;
    app.quit();
  });
  // The system stopping the player ends it the way the quit key does. A box or a dialog may hold
  // the UI thread in a loop of its own then, during start-up too, before the program's loop runs:
  // it is closed, later boxes only go to the log, and the window ends once control is back in
  // the program's loop, never under the code that opened the box (which goes on when it returns).
  bool inProgramLoop = false;
  QTimer stopping;
  stopping.setInterval(20);
  auto endOnceUnwound = [&] {
    zr::widgets::CloseModalWindows();
    if (QThread::currentThread()->loopLevel() > (inProgramLoop ? 1 : 0)) return;  // not back yet
    stopping.stop();
    window.EndDialog();
  };
  QObject::connect(&stopping, &QTimer::timeout, endOnceUnwound);
  struct SinkRestore {
    zr::system::MessageBoxSink sink;
    bool saved = false;
    ~SinkRestore() {
      if (saved) zr::system::SetMessageBoxSink(std::move(sink));
    }
  } boxes;
  CTerminationWatch termination([&] {
    if (stopRequested) return;
    stopRequested = true;
    boxes.sink = zr::system::SetMessageBoxSink({});
    boxes.saved = true;
    stopping.start();
    endOnceUnwound();
  });

  // The window is shown from the first step on, as the dialog is: a failed start shows its box
  // over it.
  window.setGeometry(window.Maximised().left, window.Maximised().top, window.Maximised().Width(),
                     window.Maximised().Height());
  window.show();
  dialog.OnInitDialog();
  if (options.afterStart) options.afterStart(dialog);
  if (stopRequested && !ended) endOnceUnwound();  // asked while a box of the start-up was up
  inProgramLoop = true;
  if (!ended) app.exec();
  stopping.stop();
  window.SetDialog(nullptr);
  // A launcher or the autostart entry learns of a failed start from the status (and the log).
  if (dialog.StartFailure() != CZRPlayerDlg::Failure::None) {
    std::cerr << "ZRPlayer: " << zr::text::Utf16ToUtf8(dialog.FailureText()) << "\n";
    return 1;
  }
  return 0;
}
