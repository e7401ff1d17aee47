#include "platform/audio/memory_mixer.h"

#include <algorithm>

namespace zr::audio {
namespace {

// Control ids: line index * 2, plus 1 for the mute control.
constexpr std::uint32_t kMuteBit = 1;

class CMemoryMixerDevice : public IMixerDevice {
 public:
  explicit CMemoryMixerDevice(std::shared_ptr<MemoryMixerState> state) : state_(std::move(state)) {}

  // Answers only when the first line has the asked type; every other line counts as one of its
  // connections.
  std::optional<MixerLineInfo> Destination(std::uint32_t componentType) override {
    if (state_->lines.empty() || state_->lines[0].componentType != componentType) return std::nullopt;
    MixerLineInfo info = Info(0);
    info.connections = static_cast<std::uint32_t>(state_->lines.size() - 1);
    return info;
  }

  std::optional<MixerLineInfo> Source(std::uint32_t destinationType, std::uint32_t index) override {
    if (!Destination(destinationType) || index + 1 >= state_->lines.size()) return std::nullopt;
    if (state_->lines[index + 1].failSourceRequest) return std::nullopt;
    return Info(index + 1);
  }

  std::optional<MixerControlInfo> Control(std::uint32_t lineId, std::uint32_t controlType) override {
    if (lineId >= state_->lines.size()) return std::nullopt;
    const MemoryLine& line = state_->lines[lineId];
    MixerControlInfo control;
    control.controlType = controlType;
    if (controlType == kControlVolume && line.hasVolume) {
      control.controlId = lineId * 2;
      control.name = line.name + " Volume";
      control.minimum = line.minimum;
      control.maximum = line.maximum;
      return control;
    }
    if (controlType == kControlMute && line.hasMute) {
      control.controlId = lineId * 2 + kMuteBit;
      control.name = line.name + " Mute";
      control.maximum = 1;
      return control;
    }
    return std::nullopt;
  }

  bool GetValues(std::uint32_t controlId, std::span<std::uint32_t> values) override {
    MemoryLine* line = LineOf(controlId);
    // failReads affects only reads; SetValues still writes.
    if (!line || line->failReads) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // A mute control fills every slot with the mute flag; a volume control gives 0 for channels
      // beyond those stored.
      if (controlId & kMuteBit) {
        values[i] = line->mute;
      } else {
        values[i] = i < line->volume.size() ? line->volume[i] : 0;
      }
    }
    return true;
  }

  bool SetValues(std::uint32_t controlId, std::span<const std::uint32_t> values) override {
    MemoryLine* line = LineOf(controlId);
    if (!line || values.empty()) return false;
    if (controlId & kMuteBit) {
      // Any nonzero value is stored as 1.
      line->mute = values[0] ? 1 : 0;
      return true;
    }
    // The vector grows but never shrinks, so writing one value changes only channel 0 and leaves
    // the others.
    line->volume.resize(std::max<std::size_t>(line->volume.size(), values.size()));
    std::copy(values.begin(), values.end(), line->volume.begin());
    return true;
  }

 private:
  MixerLineInfo Info(std::size_t index) const {
    const MemoryLine& line = state_->lines[index];
    MixerLineInfo info;
    info.lineId = static_cast<std::uint32_t>(index);
    info.componentType = line.componentType;
    info.channels = line.channels;
    info.name = line.name;
    return info;
  }
  MemoryLine* LineOf(std::uint32_t controlId) {
    // Both control ids of a line map to it, since the mute bit is dropped by the division.
    const std::size_t index = controlId / 2;
    return index < state_->lines.size() ? &state_->lines[index] : nullptr;
  }

  std::shared_ptr<MemoryMixerState> state_;
};

}  // namespace

// Each line takes MemoryLine's defaults: stereo, with volume and mute controls, range 0..65535,
// all levels 0.
std::shared_ptr<MemoryMixerState> MemoryMixerState::Standard() {
  auto state = std::make_shared<MemoryMixerState>();
  state->lines = {
      MemoryLine{.componentType = kDestinationSpeakers, .name = "Master"},
      MemoryLine{.componentType = kSourceMicrophone, .name = "Mic"},
      MemoryLine{.componentType = kSourceWaveOut, .name = "PCM"},
  };
  return state;
}

// Returns the first line of that type.
MemoryLine* MemoryMixerState::Find(std::uint32_t componentType) {
  for (MemoryLine& line : lines) {
    if (line.componentType == componentType) return &line;
  }
  return nullptr;
}

std::unique_ptr<IMixerDevice> CMemoryMixerSystem::OpenDevice(unsigned index) {
  // With devices set to 0, every index fails.
  if (index >= state_->devices) return nullptr;
  return std::make_unique<CMemoryMixerDevice>(state_);
}

}  // namespace zr::audio
