#include "platform/audio/alsa_mixer.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <mutex>
#include <vector>

namespace zr::audio {
namespace {

constexpr std::uint32_t kMuteBit = 1;
constexpr long kRawMax = 65535;

// ALSA reports a missing card on standard error; a player without a card stays silent.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void InstallQuietErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
}

struct MixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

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

snd_mixer_elem_t* FindElement(snd_mixer_t* mixer, const std::string& name) {
  if (name.empty()) return nullptr;
  snd_mixer_selem_id_t* id = nullptr;
  snd_mixer_selem_id_alloca(&id);
  snd_mixer_selem_id_set_index(id, 0);
  snd_mixer_selem_id_set_name(id, name.c_str());
  return snd_mixer_find_selem(mixer, id);
}

long ScaleToElement(std::uint32_t raw, long min, long max) {
  const long clamped = raw > kRawMax ? kRawMax : static_cast<long>(raw);
  return min + (clamped * (max - min) + kRawMax / 2) / kRawMax;
}

std::uint32_t ScaleToRaw(long value, long min, long max) {
  if (max <= min) return 0;
  if (value < min) value = min;
  if (value > max) value = max;
  return static_cast<std::uint32_t>(((value - min) * kRawMax + (max - min) / 2) / (max - min));
}

constexpr snd_mixer_selem_channel_id_t kChannels[2] = {SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT};

class CAlsaMixerDevice : public IMixerDevice {
 public:
  struct Line {
    std::uint32_t componentType;
    std::string name;
    snd_mixer_elem_t* element;
  };

  CAlsaMixerDevice(MixerHandle mixer, std::vector<Line> lines) : mixer_(std::move(mixer)), lines_(std::move(lines)) {}

  std::optional<MixerLineInfo> Destination(std::uint32_t componentType) override {
    if (lines_.empty() || lines_[0].componentType != componentType) return std::nullopt;
    MixerLineInfo info = Info(0);
    info.connections = static_cast<std::uint32_t>(lines_.size() - 1);
    return info;
  }

  std::optional<MixerLineInfo> Source(std::uint32_t destinationType, std::uint32_t index) override {
    if (!Destination(destinationType) || index + 1 >= lines_.size()) return std::nullopt;
    return Info(index + 1);
  }

  std::optional<MixerControlInfo> Control(std::uint32_t lineId, std::uint32_t controlType) override {
    if (lineId >= lines_.size()) return std::nullopt;
    snd_mixer_elem_t* element = lines_[lineId].element;
    MixerControlInfo control;
    control.controlType = controlType;
    if (controlType == kControlVolume && (snd_mixer_selem_has_playback_volume(element) ||
                                          snd_mixer_selem_has_capture_volume(element))) {
      control.controlId = lineId * 2;
      control.name = lines_[lineId].name + " Volume";
      control.maximum = kRawMax;
      return control;
    }
    if (controlType == kControlMute && snd_mixer_selem_has_playback_switch(element)) {
      control.controlId = lineId * 2 + kMuteBit;
      control.name = lines_[lineId].name + " Mute";
      control.maximum = 1;
      return control;
    }
    return std::nullopt;
  }

  bool GetValues(std::uint32_t controlId, std::span<std::uint32_t> values) override {
    snd_mixer_elem_t* element = ElementOf(controlId);
    if (!element) return false;
    snd_mixer_handle_events(mixer_.get());
    const bool playback = snd_mixer_selem_has_playback_volume(element);
    long min = 0, max = 0;
    if (!(controlId & kMuteBit)) {
      const int rc = playback ? snd_mixer_selem_get_playback_volume_range(element, &min, &max)
                              : snd_mixer_selem_get_capture_volume_range(element, &min, &max);
      if (rc < 0) return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const snd_mixer_selem_channel_id_t channel = kChannels[i < 2 ? i : 1];
      if (controlId & kMuteBit) {
        int on = 1;
        if (snd_mixer_selem_get_playback_switch(element, channel, &on) < 0) return false;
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

  bool SetValues(std::uint32_t controlId, std::span<const std::uint32_t> values) override {
    snd_mixer_elem_t* element = ElementOf(controlId);
    if (!element || values.empty()) return false;
    if (controlId & kMuteBit) return snd_mixer_selem_set_playback_switch_all(element, values[0] ? 0 : 1) >= 0;
    const bool playback = snd_mixer_selem_has_playback_volume(element);
    long min = 0, max = 0;
    const int range = playback ? snd_mixer_selem_get_playback_volume_range(element, &min, &max)
                               : snd_mixer_selem_get_capture_volume_range(element, &min, &max);
    if (range < 0) return false;
    bool ok = true;
    for (std::size_t i = 0; i < values.size() && i < 2; ++i) {
      const long value = ScaleToElement(values[i], min, max);
      const int rc = playback ? snd_mixer_selem_set_playback_volume(element, kChannels[i], value)
                              : snd_mixer_selem_set_capture_volume(element, kChannels[i], value);
      ok = ok && rc >= 0;
    }
    return ok;
  }

 private:
  MixerLineInfo Info(std::size_t index) const {
    snd_mixer_elem_t* element = lines_[index].element;
    const bool mono = snd_mixer_selem_has_playback_volume(element) ? snd_mixer_selem_is_playback_mono(element)
                                                                   : snd_mixer_selem_is_capture_mono(element);
    MixerLineInfo info;
    info.lineId = static_cast<std::uint32_t>(index);
    info.componentType = lines_[index].componentType;
    info.channels = mono ? 1 : 2;
    info.name = lines_[index].name;
    return info;
  }
  snd_mixer_elem_t* ElementOf(std::uint32_t controlId) const {
    const std::size_t index = controlId / 2;
    return index < lines_.size() ? lines_[index].element : nullptr;
  }

  MixerHandle mixer_;
  std::vector<Line> lines_;
};

}  // namespace

CAlsaMixerSystem::CAlsaMixerSystem(std::string card, AlsaElementNames names)
    : card_(std::move(card)), names_(std::move(names)) {}

unsigned CAlsaMixerSystem::DeviceCount() { return OpenCardMixer(card_) ? 1 : 0; }

std::unique_ptr<IMixerDevice> CAlsaMixerSystem::OpenDevice(unsigned index) {
  if (index != 0) return nullptr;
  MixerHandle mixer = OpenCardMixer(card_);
  if (!mixer) return nullptr;
  std::vector<CAlsaMixerDevice::Line> lines;
  snd_mixer_elem_t* master = FindElement(mixer.get(), names_.master);
  if (!master) return std::make_unique<CAlsaMixerDevice>(std::move(mixer), std::move(lines));
  lines.push_back({kDestinationSpeakers, names_.master, master});
  if (snd_mixer_elem_t* mic = FindElement(mixer.get(), names_.microphone)) {
    lines.push_back({kSourceMicrophone, names_.microphone, mic});
  }
  if (snd_mixer_elem_t* wave = FindElement(mixer.get(), names_.wave)) {
    lines.push_back({kSourceWaveOut, names_.wave, wave});
  }
  return std::make_unique<CAlsaMixerDevice>(std::move(mixer), std::move(lines));
}

}  // namespace zr::audio
