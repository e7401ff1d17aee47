// ALSA capture devices: one capture PCM by name ("default" goes through the plug layer, which
// converts to the asked rate and format), read by a thread into the shared buffer queue.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/wave_in.h"

namespace zr::audio {

class CAlsaWaveInSystem final : public IWaveInSystem {
 public:
  /// `pcmName` is an ALSA PCM name such as "default", "null" or "hw:0".
  explicit CAlsaWaveInSystem(std::string pcmName, double ringSeconds = 8.0);
  /// 1 when the PCM opens for capture, else 0.
  unsigned CaptureDeviceCount() override;
  /// 1 when the PCM opens for playback, else 0.
  unsigned PlaybackDeviceCount() override;
  std::uint32_t Open(unsigned device, const PcmFormat& format, IWaveInNotifyTarget& target,
                     std::unique_ptr<IWaveInDevice>& opened) override;
  /// Overruns recovered on the device opened last.
  std::uint64_t Overruns() const;

 private:
  std::string pcmName_;
  double ringSeconds_;
  std::shared_ptr<std::uint64_t> overruns_;
};

}  // namespace zr::audio
