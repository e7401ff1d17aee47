// Sound capture as the recorder sees it (the wave-in calls): device counts, opening a device with a
// PCM format and a notify target, queued buffers that come back filled, start, reset, close and
// the texts of the result codes.
//
// The devices: an in-memory capture while a MemoryCapture object lives (tests) or when
// ZR_CAPTURE=memory is set; else ALSA's capture PCM named by ZR_CAPTURE_DEVICE ("default" when
// unset). Without either there is no capture device.
//
// Notices go to the target from the device's threads, in the order opened, data (one per buffer,
// in the order the buffers were queued), closed; the target posts them to its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zr::audio {

/// Result codes, by their Windows values (0 = success).
enum WaveResult : std::uint32_t {
  kWaveOk = 0,
  kWaveError = 1,
  kWaveBadDeviceId = 2,
  kWaveAllocated = 4,
  kWaveInvalidHandle = 5,
  kWaveNoDriver = 6,
  kWaveNoMemory = 7,
  kWaveInvalidParameter = 11,
  kWaveBadFormat = 32,
  kWaveStillPlaying = 33,
  kWaveUnprepared = 34,
};
/// An ALSA failure: this base plus the positive errno-style code ALSA returned.
inline constexpr std::uint32_t kWaveAlsaErrorBase = 0x10000;

/// The PCM capture format (the fields of a PCM WAVEFORMATEX).
struct PcmFormat {
  std::uint16_t formatTag = 1;  // PCM
  std::uint16_t channels = 2;
  std::uint32_t samplesPerSec = 44100;
  std::uint32_t avgBytesPerSec = 176400;
  std::uint16_t blockAlign = 4;
  std::uint16_t bitsPerSample = 16;
  std::uint16_t cbSize = 0;
};

/// Buffer flags, by their Windows values.
enum WaveBufferFlags : std::uint32_t { kWaveDone = 0x1, kWavePrepared = 0x2, kWaveInQueue = 0x10 };

/// One capture buffer (a WAVEHDR): the caller owns the data and the header; the device fills the
/// data while the buffer is queued.
struct WaveBuffer {
  std::uint8_t* data = nullptr;
  std::uint32_t bufferLength = 0;
  std::uint32_t bytesRecorded = 0;
  std::uintptr_t user = 0;
  std::uint32_t flags = 0;
};

enum class WaveInNotice { kOpen, kData, kClose };

/// Receives a device's notices, on the device's threads; `buffer` is set for kData only.
class IWaveInNotifyTarget {
 public:
  virtual ~IWaveInNotifyTarget() = default;
  virtual void PostWaveInNotice(WaveInNotice notice, WaveBuffer* buffer) = 0;
};

/// An open capture device. Its buffers must be prepared before they are queued and come back,
/// marked done, through kData notices.
class IWaveInDevice {
 public:
  virtual ~IWaveInDevice() = default;
  virtual std::uint32_t PrepareHeader(WaveBuffer& buffer) = 0;
  virtual std::uint32_t UnprepareHeader(WaveBuffer& buffer) = 0;
  virtual std::uint32_t AddBuffer(WaveBuffer& buffer) = 0;
  virtual std::uint32_t Start() = 0;
  /// Stops capturing and returns every queued buffer with what it holds.
  virtual std::uint32_t Reset() = 0;
  /// Closes the device (kWaveStillPlaying while buffers are queued); kClose is the last notice.
  virtual std::uint32_t Close() = 0;
};

/// The capture devices of the machine.
class IWaveInSystem {
 public:
  virtual ~IWaveInSystem() = default;
  virtual unsigned CaptureDeviceCount() = 0;
  virtual unsigned PlaybackDeviceCount() = 0;
  /// Opens device `device` (the all-ones value: any); kOpen is posted before it returns.
  virtual std::uint32_t Open(unsigned device, const PcmFormat& format, IWaveInNotifyTarget& target,
                             std::unique_ptr<IWaveInDevice>& opened) = 0;
};

/// The text of a result code, at most `maxLength` characters (the capture and the playback texts
/// are the same here).
std::u16string WaveErrorText(std::uint32_t code, std::size_t maxLength = 100);

/// The capture devices in use now (see the head of this file). The reference stays valid while
/// the MemoryCapture that provides it, if any, lives.
IWaveInSystem& CurrentWaveInSystem();

}  // namespace zr::audio
