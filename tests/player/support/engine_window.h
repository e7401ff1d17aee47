// The main window's fake window for runs on the real engine: the engine's posted messages are
// kept and handed to the window by the test, as the window's event loop hands them on.
#pragma once

#include <chrono>
#include <cstddef>

#include "app/player_fakes.h"
#include "platform/media/test_probes.h"
#include "player/playback/playback_engine.h"

namespace zr::player::testing {

class EngineMessageWindow : public FakeWindow {
 public:
  using FakeWindow::FakeWindow;
  media::IOwnerWindow* Owner() override { return &owner; }

  /// Hands `dialog` the messages posted since the last call.
  void Deliver(CZRPlayerDlg& dialog) {
    const auto messages = owner.Messages();
    for (; delivered_ < messages.size(); ++delivered_) {
      dialog.OnMessage(messages[delivered_].message, messages[delivered_].wParam, messages[delivered_].lParam);
    }
  }
  /// Delivers messages until the play state of `dialog` is `state`; false when `limit` passes first.
  bool WaitForState(CZRPlayerDlg& dialog, PlayState state, std::chrono::milliseconds limit) {
    return media::WaitUntil(
        [&] {
          Deliver(dialog);
          return dialog.State() == state;
        },
        limit);
  }

  media::RecordingOwner owner;

 private:
  std::size_t delivered_ = 0;
};

/// The engine's position in seconds once the pipeline can answer (it cannot while a pause or a
/// jump settles); -1 when it does not within 3 s.
inline double SettledPosition(CMediaPlayerEngine& engine) {
  double seconds = -1;
  media::WaitUntil([&] { return engine.Player().GetPosition(&seconds) == 1 && seconds >= 0; },
                   std::chrono::seconds(3));
  return seconds;
}

/// The tone heard from now on (440, 660 or 880 Hz; 0 for none of them).
inline int HeardTone(media::ToneMeter& meter) {
  meter.Reset();
  return meter.Dominant(0);
}

}  // namespace zr::player::testing
