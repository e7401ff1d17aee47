// The mixer a venue PC has, chosen at the player's start.
#pragma once

#include <memory>

#include "platform/audio/mixer_device.h"
#include "platform/audio/mixer_roles.h"

namespace zr::audio {

/// The elements ZR.ini [Mixer] names, on ALSA's default card, when it names any (the others are
/// found by role); else the PulseAudio server (PulseAudio, or PipeWire's) when one answers; else
/// ALSA's default card with every line found by role.
std::unique_ptr<IMixerSystem> OpenVenueMixerSystem(const AlsaElementNames& names);

}  // namespace zr::audio
