// An in-memory capture device for tests and machines without a sound card: it plays given samples
// or a tone, at clock pace or in steps the test makes, and can fail its open or start with a code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/wave_in.h"

namespace zr::audio {

struct MemoryCaptureOptions {
  unsigned captureDevices = 1;
  unsigned playbackDevices = 1;
  std::uint32_t failOpen = kWaveOk;   // Open answers this code
  std::uint32_t failStart = kWaveOk;  // Start answers this code
  bool stepped = false;               // sound only from Feed, else at clock pace
  double leftHz = 440.0;
  double rightHz = 880.0;
  double amplitude = 0.5;             // of full scale
  /// When not empty: these bytes (in the opened format) instead of the tone, then silence.
  std::vector<std::uint8_t> samples;
  bool keepFed = false;               // keep every byte fed (FedData)
  double ringSeconds = 8.0;
};

struct MemoryCaptureState;

/// The in-memory capture, the process's capture devices while this object lives.
class MemoryCapture {
 public:
  explicit MemoryCapture(MemoryCaptureOptions options = {});
  ~MemoryCapture();
  MemoryCapture(const MemoryCapture&) = delete;
  MemoryCapture& operator=(const MemoryCapture&) = delete;

  /// Stepped mode: produces `frames` frames of sound on the started device at once, on the
  /// calling thread. Returns the frames produced (0 with no started device).
  std::size_t Feed(std::size_t frames);
  /// Bytes produced since the object was made, and (with keepFed) the bytes themselves.
  std::uint64_t FedBytes() const;
  std::vector<std::uint8_t> FedData() const;
  /// Bytes the ring dropped on the device opened last.
  std::uint64_t DroppedBytes() const;
  /// Whether a device is open now.
  bool DeviceOpen() const;

  IWaveInSystem& System();

 private:
  std::shared_ptr<MemoryCaptureState> state_;
  std::shared_ptr<MemoryCaptureState> previous_;
};

/// The installed MemoryCapture's devices, else the ZR_CAPTURE=memory ones, else null.
IWaveInSystem* InstalledMemoryCapture();

}  // namespace zr::audio
