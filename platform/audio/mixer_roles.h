// Which elements of a sound card's simple mixer are the player's three lines, told by what each
// element does (a playback level, a capture level) and by the names sound drivers give them,
// rather than by one card's names: HDA codecs have Master, PCM and Capture; USB sound has only
// PCM and Mic; ALSA's PulseAudio and PipeWire devices have Master and Capture.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace zr::audio {

/// What one simple mixer element offers.
struct MixerElementTraits {
  std::string name;
  bool playbackVolume = false;
  bool captureVolume = false;
};

/// The element names of the three lines; an empty name is found by its role. Names that are given
/// (ZR.ini [Mixer]) are looked up as they stand.
struct AlsaElementNames {
  std::string master;
  std::string microphone;
  std::string wave;
};

/// One chosen element: its index among the traits, and whether its capture level is the line's.
struct MixerElementChoice {
  std::size_t index = 0;
  bool capture = false;
};

struct MixerLineChoices {
  std::optional<MixerElementChoice> master;      // the whole output's playback level
  std::optional<MixerElementChoice> microphone;  // the microphone's capture level
  std::optional<MixerElementChoice> wave;        // the played stream's level, never the master's
};

/// The elements of the three lines among `elements`; a line without a fitting element is empty.
MixerLineChoices ChooseMixerLines(std::span<const MixerElementTraits> elements, const AlsaElementNames& names);

}  // namespace zr::audio
