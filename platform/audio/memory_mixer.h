// A mixer held in memory, for tests and machines without a sound card: lines and controls are
// set up by the caller, values kept as written; reads can be made to fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/mixer_device.h"

namespace zr::audio {

/// What one line of the in-memory mixer holds.
struct MemoryLine {
  std::uint32_t componentType = 0;
  std::string name;
  std::uint32_t channels = 2;
  bool hasVolume = true;
  bool hasMute = true;
  std::uint32_t minimum = 0;
  std::uint32_t maximum = 65535;
  std::vector<std::uint32_t> volume = {0, 0};
  std::uint32_t mute = 0;
  bool failReads = false;
  bool failSourceRequest = false;  // the source-line request for this line fails
};

/// The shared state of an in-memory mixer: tests keep it and look at it after the player wrote.
struct MemoryMixerState {
  std::vector<MemoryLine> lines;  // [0] is the speakers destination, the rest its sources
  unsigned devices = 1;           // 0: no mixer device at all
  /// A destination with master, microphone and wave-output lines, range 0..65535.
  static std::shared_ptr<MemoryMixerState> Standard();
  /// The line of `componentType`, or null.
  MemoryLine* Find(std::uint32_t componentType);
};

class CMemoryMixerSystem : public IMixerSystem {
 public:
  explicit CMemoryMixerSystem(std::shared_ptr<MemoryMixerState> state) : state_(std::move(state)) {}
  unsigned DeviceCount() override { return state_->devices; }
  std::unique_ptr<IMixerDevice> OpenDevice(unsigned index) override;

 private:
  std::shared_ptr<MemoryMixerState> state_;
};

}  // namespace zr::audio
