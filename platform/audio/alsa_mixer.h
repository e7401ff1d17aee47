// The mixer on ALSA's simple mixer interface of one card ("default"): the speakers destination is
// the master element, the sources the microphone and wave-output elements, each found by its role
// (mixer_roles.h) unless ZR.ini names it. Mute is the line's switch inverted (the capture switch
// of a capture level); raw 0..65535 is scaled onto the element's own volume range.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/mixer_device.h"
#include "platform/audio/mixer_roles.h"

namespace zr::audio {

/// ALSA mixers on `card`; DeviceCount is 0 when the card's mixer cannot be opened (no card).
class CAlsaMixerSystem : public IMixerSystem {
 public:
  explicit CAlsaMixerSystem(std::string card = "default", AlsaElementNames names = {});
  unsigned DeviceCount() override;
  std::unique_ptr<IMixerDevice> OpenDevice(unsigned index) override;

 private:
  std::string card_;
  AlsaElementNames names_;
};

}  // namespace zr::audio
