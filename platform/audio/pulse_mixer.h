// The mixer on a PulseAudio server, which is what a Linux venue PC plays through (PulseAudio, or
// PipeWire's PulseAudio server): the speakers destination is the default sink, the microphone the
// default capture source (a sink's monitor is no microphone; none while the server has no other),
// and the wave output this program's own playback streams. Which sink and source those are is
// asked at every request, so the lines follow the server's defaults as they change and a
// microphone plugged in while the player runs. Raw 0..65535 maps onto the server's volume
// 0..100%; mute is the server's. When the server goes away (it crashed and respawned, PipeWire or
// the session was restarted) the connection is made again to the server that comes back.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/audio/mixer_device.h"

namespace zr::audio {

class CPulseConnection;

/// One connection to the server, shared by every device opened from it.
class CPulseMixerSystem : public IMixerSystem {
 public:
  /// `server` is the server's address; empty: the one libpulse finds (PULSE_SERVER, the user's).
  /// Each request to the server waits at most `limit`; a request while the connection is lost
  /// tries to connect again and waits for that a quarter of a second at most.
  explicit CPulseMixerSystem(std::string server = {},
                             std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
  ~CPulseMixerSystem() override;
  /// 1 when the server answered the first time it was asked (it is never started for us), else 0;
  /// a device once opened reconnects by itself.
  unsigned DeviceCount() override;
  std::unique_ptr<IMixerDevice> OpenDevice(unsigned index) override;

 private:
  std::shared_ptr<CPulseConnection> Connection();
  std::string server_;
  std::chrono::milliseconds limit_;
  std::shared_ptr<CPulseConnection> connection_;
  bool tried_ = false;
};

}  // namespace zr::audio
