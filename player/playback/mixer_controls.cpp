/*
 * Opens the mixer controls used by the player's mute and volume commands. Both Open methods take
 * mixer device 0 and find the line with FindLine: the destination itself, or its first source
 * whose component type matches. They then look up the control and keep the device only when every
 * step succeeded. After any failure device_ is null, so later calls do nothing. CMixerVolume reads
 * and writes raw channel values and maps them onto 50 steps of the control's range.
 */
#include "player/playback/mixer_controls.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/system/message_box.h"

namespace {

using zr::audio::IMixerDevice;
using zr::audio::MixerControlInfo;
using zr::audio::MixerLineInfo;

// Passed as the source to mean the destination line itself.
constexpr std::int64_t kNoSource = -1;
// Preset into GetRaw's outputs before a read, so any channel that is not read keeps this value.
constexpr std::uint32_t kReadFailed = 0xFFFFFFFFu;

// The line to use: the destination itself, or the first connected source of the wanted type.
// `missingText` is shown when no source matches.
std::optional<MixerLineInfo> FindLine(IMixerDevice& device, std::uint32_t destination, std::int64_t source,
                                      const char16_t* missingText) {
  std::optional<MixerLineInfo> line = device.Destination(destination);
  if (!line || source == kNoSource) return line;
  const std::uint32_t connections = line->connections;
  for (std::uint32_t index = 0; index < connections; ++index) {
    std::optional<MixerLineInfo> candidate = device.Source(destination, index);
    if (!candidate) {
      // A source whose details cannot be read shows a message, and the search moves on to the next
      // index.
      zr::system::ShowMessageBox(u"GetLinInfo Resource faile!");
      continue;
    }
    if (candidate->componentType == static_cast<std::uint32_t>(source)) return candidate;
  }
  zr::system::ShowMessageBox(missingText);
  return std::nullopt;
}

std::unique_ptr<IMixerDevice> OpenFirstDevice(zr::audio::IMixerSystem& mixers) {
  if (mixers.DeviceCount() < 1) return nullptr;
  return mixers.OpenDevice(0);
}

}  // namespace

CMixerMute::~CMixerMute() = default;

void CMixerMute::Open(zr::audio::IMixerSystem& mixers, std::uint32_t destination, std::int64_t source) {
  // Resetting first means a failed reopen leaves the control closed rather than still bound to the
  // old device.
  device_.reset();
  std::unique_ptr<IMixerDevice> device = OpenFirstDevice(mixers);
  if (!device) return;
  const std::optional<MixerLineInfo> line = FindLine(*device, destination, source, u"GetLinInfo Resource out!");
  if (!line) return;
  const std::optional<MixerControlInfo> control = device->Control(line->lineId, zr::audio::kControlMute);
  if (!control) return;
  controlId_ = control->controlId;
  // Clamped to 1..2: a six-channel line gets 2 values and a line reporting 0 channels gets 1.
  channels_ = std::max<std::uint32_t>(1, std::min<std::uint32_t>(line->channels, 2));
  device_ = std::move(device);
}

void CMixerMute::Set(int on) {
  if (!device_) return;
  // Both slots hold the same value; only the first channels_ of them are sent.
  const std::array<std::uint32_t, 2> values = {on ? 1u : 0u, on ? 1u : 0u};
  device_->SetValues(controlId_, std::span(values.data(), channels_));
}

CMixerVolume::~CMixerVolume() = default;

void CMixerVolume::Open(zr::audio::IMixerSystem& mixers, std::uint32_t destination, std::int64_t source,
                        std::uint32_t controlType) {
  device_.reset();
  std::unique_ptr<IMixerDevice> device = OpenFirstDevice(mixers);
  if (!device) return;
  const std::optional<MixerLineInfo> line = FindLine(*device, destination, source, u"GetLinInfo Resource faile!");
  if (!line) return;
  const std::optional<MixerControlInfo> control = device->Control(line->lineId, controlType);
  if (!control) return;
  // Not clamped here: GetRaw and SetRaw send one value when there are fewer than two channels, and
  // two otherwise.
  channels_ = line->channels;
  name_ = control->name;
  controlId_ = control->controlId;
  minimum_ = control->minimum;
  maximum_ = control->maximum;
  device_ = std::move(device);
}

int CMixerVolume::GetRaw(std::uint32_t& left, std::uint32_t& right) {
  if (!device_) return -1;
  left = kReadFailed;
  right = kReadFailed;
  std::array<std::uint32_t, 2> values = {kReadFailed, kReadFailed};
  const std::size_t count = channels_ >= 2 ? 2 : 1;
  if (!device_->GetValues(controlId_, std::span(values.data(), count))) return -1;
  left = values[0];
  if (count == 2) right = values[1];
  return 1;
}

int CMixerVolume::SetRaw(std::uint32_t left, std::uint32_t right) {
  if (!device_) return 0;
  const std::array<std::uint32_t, 2> values = {left, right};
  const std::size_t count = channels_ >= 2 ? 2 : 1;
  return device_->SetValues(controlId_, std::span(values.data(), count)) ? 1 : 0;
}

bool CMixerVolume::ReadValue(std::uint32_t& value) {
  std::uint32_t left = 0, right = 0;
  if (GetRaw(left, right) != 1) return false;
  value = std::min(left, right);  // a one-channel line reports right as 0xFFFFFFFF
  return true;
}

int CMixerVolume::GetLevel() {
  const std::uint32_t step = StepSize();
  std::uint32_t value = 0;
  if (step == 0 || !ReadValue(value)) return 0;
  value = std::clamp(value, minimum_, maximum_);
  // Example: range 0..65535 gives step 1310, and a value of 32768 is level 25. A range narrower
  // than 50 gives step 0, so the level is 0.
  return static_cast<int>((value - minimum_) / step);
}

std::uint32_t CMixerVolume::Step(int steps) {
  std::uint32_t current = 0;
  // Stepping from an unknown value would jump to the top of the range: leave the line alone.
  if (!ReadValue(current)) return 0;
  const std::int64_t step = StepSize();
  std::int64_t value = std::min(current, maximum_);
  // Below minimum + one step, a step down lands exactly on the minimum. Otherwise the value moves
  // by steps*step in 64 bits, so a negative result cannot wrap before the clamp. Example: step
  // 1310 and current 1000 with -1 gives 0; current 32768 with +2 gives 35388.
  if (value < minimum_ + step && steps < 0) {
    value = minimum_;
  } else {
    value += static_cast<std::int64_t>(steps) * step;
  }
  value = std::clamp<std::int64_t>(value, minimum_, maximum_);
  const auto raw = static_cast<std::uint32_t>(value);
  // Both channels get the same value. The SetRaw result is ignored, and the computed value is
  // returned either way.
  SetRaw(raw, raw);
  return raw;
}
