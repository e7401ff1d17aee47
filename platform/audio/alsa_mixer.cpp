/*
 * Builds mixer devices over ALSA's simple mixer elements of one card. OpenDevice opens the card's
 * mixer, lists its active index-0 elements with their volume traits, lets ChooseMixerLines pick
 * the master, microphone and wave elements, and wraps them as lines. Each line has two controls:
 * id lineId*2 is its volume and lineId*2+1 its mute, so LineOf finds the line by halving. A get or
 * set that fails is tried once more after the card is reopened and its elements are found again by
 * name.
 */
#include "platform/audio/alsa_mixer.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <mutex>
#include <vector>

namespace zr::audio {
namespace {

// The low bit of a control id marks mute; the remaining bits are the line index.
constexpr std::uint32_t kMuteBit = 1;
// The raw volume range of every line; it is scaled onto each element's own range.
constexpr long kRawMax = 65535;

// ALSA reports a missing card on standard error; a player without a card stays silent.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void InstallQuietErrorHandler() {
  // The error handler is global to the ALSA library, so it is installed once, on the first mixer
  // open.
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
}

struct MixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

// Returns null when any step fails; the handle then closes the half-built mixer.
MixerHandle OpenCardMixer(const std::string& card) {
  InstallQuietErrorHandler();
  snd_mixer_t* raw = nullptr;
  if (snd_mixer_open(&raw, 0) < 0) return nullptr;
  MixerHandle mixer(raw);
  if (snd_mixer_attach(raw, card.c_str()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0 ||
      snd_mixer_load(raw) < 0) {
    return nullptr;
  }
  return mixer;
}

// The card's active simple elements of index 0 (the ones a name alone finds) and what they offer.
std::vector<snd_mixer_elem_t*> ListElements(snd_mixer_t* mixer, std::vector<MixerElementTraits>& traits) {
  std::vector<snd_mixer_elem_t*> elements;
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
    // Only active elements of index 0 are kept, so Reopen can find each of them again by name and
    // index 0. elements and traits grow in step, so an index into one addresses the other.
    if (!snd_mixer_selem_is_active(e) || snd_mixer_selem_get_index(e) != 0) continue;
    elements.push_back(e);
    traits.push_back({snd_mixer_selem_get_name(e), snd_mixer_selem_has_playback_volume(e) != 0,
                      snd_mixer_selem_has_capture_volume(e) != 0});
  }
  return elements;
}

// Rounds raw onto [min, max] after clamping it to 65535. With the range -10..20 (30 steps), raw
// 32768 gives -10 + (32768*30 + 32767)/65535 = -10 + 15 = 5.
long ScaleToElement(std::uint32_t raw, long min, long max) {
  const long clamped = raw > kRawMax ? kRawMax : static_cast<long>(raw);
  return min + (clamped * (max - min) + kRawMax / 2) / kRawMax;
}

// The inverse of ScaleToElement, with clamping and rounding: value 5 in -10..20 gives (15*65535 +
// 15)/30 = 32768. An empty or inverted range reads as 0.
std::uint32_t ScaleToRaw(long value, long min, long max) {
  if (max <= min) return 0;
  if (value < min) value = min;
  if (value > max) value = max;
  return static_cast<std::uint32_t>(((value - min) * kRawMax + (max - min) / 2) / (max - min));
}

// Channel slot 0 is front left and slot 1 front right; Get maps any later slot to front right.
constexpr snd_mixer_selem_channel_id_t kChannels[2] = {SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT};

class CAlsaMixerDevice : public CLineListMixerDevice {
 public:
  // capture selects whether volume and switch calls use the capture side or the playback side of
  // element.
  struct Line {
    std::uint32_t componentType;
    std::string name;
    snd_mixer_elem_t* element;
    bool capture;  // the line is the element's capture level and switch
  };

  CAlsaMixerDevice(std::string card, MixerHandle mixer, std::vector<Line> lines)
      : card_(std::move(card)), mixer_(std::move(mixer)), lines_(std::move(lines)) {}

  // Offers only controls that the element has: volume from the side the line uses, mute from
  // either switch (see HasSwitch). The maximum is 65535 for volume and 1 for mute.
  std::optional<MixerControlInfo> Control(std::uint32_t lineId, std::uint32_t controlType) override {
    if (lineId >= lines_.size()) return std::nullopt;
    const Line& line = lines_[lineId];
    snd_mixer_elem_t* element = line.element;
    MixerControlInfo control;
    control.controlType = controlType;
    if (controlType == kControlVolume && (line.capture ? snd_mixer_selem_has_capture_volume(element)
                                                       : snd_mixer_selem_has_playback_volume(element))) {
      control.controlId = lineId * 2;
      control.name = lines_[lineId].name + " Volume";
      control.maximum = kRawMax;
      return control;
    }
    if (controlType == kControlMute && HasSwitch(line)) {
      control.controlId = lineId * 2 + kMuteBit;
      control.name = lines_[lineId].name + " Mute";
      control.maximum = 1;
      return control;
    }
    return std::nullopt;
  }

  bool GetValues(std::uint32_t controlId, std::span<std::uint32_t> values) override {
    return Retried([&] { return Get(controlId, values); });
  }

  bool SetValues(std::uint32_t controlId, std::span<const std::uint32_t> values) override {
    return Retried([&] { return Set(controlId, values); });
  }

 private:
  bool Get(std::uint32_t controlId, std::span<std::uint32_t> values) {
    const Line* line = LineOf(controlId);
    if (!line) return false;
    snd_mixer_elem_t* element = line->element;
    // A mixer whose device is gone answers from what it held before: not the level of now.
    if (snd_mixer_handle_events(mixer_.get()) < 0) return false;
    const bool playback = !line->capture;
    long min = 0, max = 0;
    // Mute needs no range; volume needs one to scale.
    if (!(controlId & kMuteBit)) {
      const int rc = playback ? snd_mixer_selem_get_playback_volume_range(element, &min, &max)
                              : snd_mixer_selem_get_capture_volume_range(element, &min, &max);
      if (rc < 0) return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const snd_mixer_selem_channel_id_t channel = kChannels[i < 2 ? i : 1];
      if (controlId & kMuteBit) {
        int on = 1;
        const int rc = UsesCaptureSwitch(*line) ? snd_mixer_selem_get_capture_switch(element, channel, &on)
                                                : snd_mixer_selem_get_playback_switch(element, channel, &on);
        if (rc < 0) return false;
        // A switch that is on lets sound through, so mute reads 1 when the switch is off.
        values[i] = on ? 0 : 1;
      } else {
        long value = 0;
        const int rc = playback ? snd_mixer_selem_get_playback_volume(element, channel, &value)
                                : snd_mixer_selem_get_capture_volume(element, channel, &value);
        if (rc < 0) return false;
        values[i] = ScaleToRaw(value, min, max);
      }
    }
    return true;
  }

  bool Set(std::uint32_t controlId, std::span<const std::uint32_t> values) {
    const Line* line = LineOf(controlId);
    // An empty value array is refused. Mute uses only values[0] and sets the switch of every
    // channel at once.
    if (!line || values.empty()) return false;
    snd_mixer_elem_t* element = line->element;
    if (controlId & kMuteBit) {
      const int on = values[0] ? 0 : 1;
      return (UsesCaptureSwitch(*line) ? snd_mixer_selem_set_capture_switch_all(element, on)
                                       : snd_mixer_selem_set_playback_switch_all(element, on)) >= 0;
    }
    const bool playback = !line->capture;
    long min = 0, max = 0;
    const int range = playback ? snd_mixer_selem_get_playback_volume_range(element, &min, &max)
                               : snd_mixer_selem_get_capture_volume_range(element, &min, &max);
    if (range < 0) return false;
    bool ok = true;
    // At most two channels are written; a single value sets only front left.
    for (std::size_t i = 0; i < values.size() && i < 2; ++i) {
      const long value = ScaleToElement(values[i], min, max);
      const int rc = playback ? snd_mixer_selem_set_playback_volume(element, kChannels[i], value)
                              : snd_mixer_selem_set_capture_volume(element, kChannels[i], value);
      // Every channel is tried even after a failure, and the result is false if any of them
      // failed.
      ok = ok && rc >= 0;
    }
    return ok;
  }

  // A mixer whose device went away and came back (the sound server behind ALSA's device of it
  // restarted, a USB card was unplugged and plugged in again) is opened anew, its elements found
  // again by their names, and the call is made once more.
  template <typename Call>
  bool Retried(Call call) {
    // The call runs a second time only when the first fails and Reopen succeeds; any failure, even
    // a bad control id, leads to a reopen.
    return call() || (Reopen() && call());
  }
  // Every element is looked up first, and mixer_ and the lines change only when all names are
  // found, so a failed reopen leaves the old state. Replacing mixer_ closes the old mixer.
  bool Reopen() {
    MixerHandle mixer = OpenCardMixer(card_);
    if (!mixer) return false;
    std::vector<snd_mixer_elem_t*> elements;
    for (const Line& line : lines_) {
      snd_mixer_selem_id_t* id = nullptr;
      if (snd_mixer_selem_id_malloc(&id) < 0) return false;
      snd_mixer_selem_id_set_name(id, line.name.c_str());
      snd_mixer_selem_id_set_index(id, 0);
      snd_mixer_elem_t* element = snd_mixer_find_selem(mixer.get(), id);
      snd_mixer_selem_id_free(id);
      if (!element) return false;
      elements.push_back(element);
    }
    mixer_ = std::move(mixer);
    for (std::size_t i = 0; i < lines_.size(); ++i) lines_[i].element = elements[i];
    return true;
  }

  // A capture line mutes with its capture switch; one without falls back to the playback switch.
  static bool UsesCaptureSwitch(const Line& line) {
    return line.capture && snd_mixer_selem_has_capture_switch(line.element);
  }
  // A line has a mute when it has either switch.
  static bool HasSwitch(const Line& line) {
    return UsesCaptureSwitch(line) || snd_mixer_selem_has_playback_switch(line.element);
  }
  std::size_t LineCount() const override { return lines_.size(); }
  // index must be below LineCount. Channels is 1 for a mono element on the line's side, else 2.
  MixerLineInfo LineInfo(std::size_t index) const override {
    snd_mixer_elem_t* element = lines_[index].element;
    const bool mono = lines_[index].capture ? snd_mixer_selem_is_capture_mono(element)
                                            : snd_mixer_selem_is_playback_mono(element);
    MixerLineInfo info;
    info.lineId = static_cast<std::uint32_t>(index);
    info.componentType = lines_[index].componentType;
    info.channels = mono ? 1 : 2;
    info.name = lines_[index].name;
    return info;
  }
  const Line* LineOf(std::uint32_t controlId) const {
    // Control ids 2n and 2n+1 both map to line n.
    const std::size_t index = controlId / 2;
    return index < lines_.size() ? &lines_[index] : nullptr;
  }

  std::string card_;
  MixerHandle mixer_;
  std::vector<Line> lines_;
};

}  // namespace

CAlsaMixerSystem::CAlsaMixerSystem(std::string card, AlsaElementNames names)
    : card_(std::move(card)), names_(std::move(names)) {}

// Counts the card by trying to open its mixer, which is closed again at once.
unsigned CAlsaMixerSystem::DeviceCount() { return OpenCardMixer(card_) ? 1 : 0; }

std::unique_ptr<IMixerDevice> CAlsaMixerSystem::OpenDevice(unsigned index) {
  if (index != 0) return nullptr;
  MixerHandle mixer = OpenCardMixer(card_);
  if (!mixer) return nullptr;
  std::vector<MixerElementTraits> traits;
  const std::vector<snd_mixer_elem_t*> elements = ListElements(mixer.get(), traits);
  const MixerLineChoices choices = ChooseMixerLines(traits, names_);
  std::vector<CAlsaMixerDevice::Line> lines;
  // A role with no choice adds no line, so line ids follow only the roles that were chosen.
  auto add = [&](std::uint32_t type, const std::optional<MixerElementChoice>& choice) {
    if (choice) lines.push_back({type, traits[choice->index].name, elements[choice->index], choice->capture});
  };
  // Without a master element the device has no lines. Otherwise the speakers line is added first,
  // so it is id 0.
  if (choices.master) {
    add(kDestinationSpeakers, choices.master);
    add(kSourceMicrophone, choices.microphone);
    add(kSourceWaveOut, choices.wave);
  }
  return std::make_unique<CAlsaMixerDevice>(card_, std::move(mixer), std::move(lines));
}

}  // namespace zr::audio
