// The mute switch and the volume of one mixer line each, as the playback commands use them.
// A control whose open failed stays inert: every operation does nothing or reports failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/mixer_device.h"

/// The mute control of one line (the speakers, or a source line connected to them).
class CMixerMute {
 public:
  virtual ~CMixerMute();
  /// Finds the line (source -1: the destination itself) and its mute control on mixer device 0.
  void Open(zr::audio::IMixerSystem& mixers, std::uint32_t destination, std::int64_t source);
  /// When opened, sets the mute control on (1) or off (0).
  void Set(int on);
  bool IsOpen() const { return device_ != nullptr; }

 private:
  std::unique_ptr<zr::audio::IMixerDevice> device_;
  std::uint32_t controlId_ = 0;
  std::uint32_t channels_ = 1;
};

/// The volume control of one line, in 50 steps of its range.
class CMixerVolume {
 public:
  virtual ~CMixerVolume();
  /// Finds the line (source -1: the destination itself) and its control of `controlType`.
  void Open(zr::audio::IMixerSystem& mixers, std::uint32_t destination, std::int64_t source,
            std::uint32_t controlType);
  /// -1 when not opened; else 1 with the channel values (0xFFFFFFFF each when the read fails;
  /// right only on a two-channel line).
  int GetRaw(std::uint32_t& left, std::uint32_t& right);
  /// Writes both values to the line's channels; 1 done, 0 failed or not opened.
  int SetRaw(std::uint32_t left, std::uint32_t right);
  std::uint32_t GetMin() const { return minimum_; }
  std::uint32_t GetMax() const { return maximum_; }
  /// The level 0..50, counted from the minimum; 0 when not opened or when the read fails.
  int GetLevel();
  /// Moves the value by whole steps on both channels; the new raw value. Nothing changes when
  /// the control is not opened or its value cannot be read.
  std::uint32_t Step(int steps);
  const std::string& Name() const { return name_; }

 private:
  std::uint32_t StepSize() const { return (maximum_ - minimum_) / 50; }
  // The smaller channel value; false when not opened or the read failed.
  bool ReadValue(std::uint32_t& value);

  std::string name_;
  std::uint32_t channels_ = 0;
  std::uint32_t controlId_ = 0;
  std::uint32_t minimum_ = 0;
  std::uint32_t maximum_ = 0;
  std::unique_ptr<zr::audio::IMixerDevice> device_;
};
