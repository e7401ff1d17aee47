// The sound mixer as the player's mixer controls see it: one device with a speakers destination
// line, source lines connected to it (microphone, wave output), and volume and mute controls on
// those lines, addressed by the Windows mixer's component and control types. Volume values are
// raw 0..65535 on every backend; mute values are 1 (muted) or 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zr::audio {

// Line component types and control types, by their Windows mixer values.
inline constexpr std::uint32_t kDestinationSpeakers = 4;
inline constexpr std::uint32_t kSourceMicrophone = 0x1003;
inline constexpr std::uint32_t kSourceWaveOut = 0x1008;
inline constexpr std::uint32_t kControlMute = 0x20010002;
inline constexpr std::uint32_t kControlVolume = 0x50030001;

/// One line of the mixer.
struct MixerLineInfo {
  std::uint32_t lineId = 0;         // names the line in Control()
  std::uint32_t componentType = 0;  // one of the line types above
  std::uint32_t channels = 0;
  std::uint32_t connections = 0;    // source lines of a destination
  std::string name;
};

/// One control of a line.
struct MixerControlInfo {
  std::uint32_t controlId = 0;
  std::uint32_t controlType = 0;
  std::string name;
  std::uint32_t minimum = 0;
  std::uint32_t maximum = 0;
};

/// An opened mixer device. Every call answers on the calling thread without blocking for long.
class IMixerDevice {
 public:
  virtual ~IMixerDevice() = default;
  /// The destination line of `componentType`; nothing when the device has none.
  virtual std::optional<MixerLineInfo> Destination(std::uint32_t componentType) = 0;
  /// The source line at `index` (0 .. connections - 1) of the destination; nothing when the
  /// request fails.
  virtual std::optional<MixerLineInfo> Source(std::uint32_t destinationType, std::uint32_t index) = 0;
  /// The control of `controlType` on the line; nothing when the line has none.
  virtual std::optional<MixerControlInfo> Control(std::uint32_t lineId, std::uint32_t controlType) = 0;
  /// Reads one value per channel into `values` (as many channels as it holds). False on failure.
  virtual bool GetValues(std::uint32_t controlId, std::span<std::uint32_t> values) = 0;
  /// Writes one value per channel. False on failure.
  virtual bool SetValues(std::uint32_t controlId, std::span<const std::uint32_t> values) = 0;
};

/// A device whose lines are a list: the first is the destination, the others its sources in order.
class CLineListMixerDevice : public IMixerDevice {
 public:
  std::optional<MixerLineInfo> Destination(std::uint32_t componentType) override {
    if (LineCount() == 0) return std::nullopt;
    MixerLineInfo info = LineInfo(0);
    if (info.componentType != componentType) return std::nullopt;
    info.connections = static_cast<std::uint32_t>(LineCount() - 1);
    return info;
  }
  std::optional<MixerLineInfo> Source(std::uint32_t destinationType, std::uint32_t index) override {
    if (!Destination(destinationType) || index + 1 >= LineCount()) return std::nullopt;
    return LineInfo(index + 1);
  }

 protected:
  virtual std::size_t LineCount() const = 0;
  /// The line at `index` of the list, its lineId being that index.
  virtual MixerLineInfo LineInfo(std::size_t index) const = 0;
};

/// Opens mixer devices; the player asks for device 0 when the count is above 0.
class IMixerSystem {
 public:
  virtual ~IMixerSystem() = default;
  virtual unsigned DeviceCount() = 0;
  /// The device, or null when it cannot be opened.
  virtual std::unique_ptr<IMixerDevice> OpenDevice(unsigned index) = 0;
};

}  // namespace zr::audio
