#include "platform/audio/venue_mixer.h"

#include "platform/audio/alsa_mixer.h"
#include "platform/audio/pulse_mixer.h"

namespace zr::audio {

std::unique_ptr<IMixerSystem> OpenVenueMixerSystem(const AlsaElementNames& names) {
  const bool named = !names.master.empty() || !names.microphone.empty() || !names.wave.empty();
  if (!named) {
    // ALSA's default device on such a PC is the server's too, but it has no stream level.
    auto pulse = std::make_unique<CPulseMixerSystem>();
    if (pulse->DeviceCount() > 0) return pulse;
  }
  return std::make_unique<CAlsaMixerSystem>("default", names);
}

}  // namespace zr::audio
