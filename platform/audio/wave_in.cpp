/*
 * Gives result codes their texts and picks the capture system. ALSA codes are decoded by
 * snd_strerror, known standard codes by a fixed table, and anything else becomes "Unknown error."
 * Texts are converted to UTF-16 and cut to maxLength. CurrentWaveInSystem prefers an installed
 * memory capture and otherwise creates a single ALSA system.
 */
#include "platform/audio/wave_in.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <mutex>

#include "platform/audio/alsa_capture.h"
#include "platform/audio/memory_capture.h"
#include "platform/system/text_codec.h"

namespace zr::audio {
namespace {

const char* StandardText(std::uint32_t code) {
  switch (code) {
    case kWaveOk: return "The command completed successfully.";
    case kWaveError: return "An unspecified error occurred.";
    case kWaveBadDeviceId: return "The device identifier is out of range.";
    case kWaveAllocated: return "The device is already in use.";
    case kWaveInvalidHandle: return "The device handle is not valid.";
    case kWaveNoDriver: return "No device driver is present.";
    case kWaveNoMemory: return "Not enough memory.";
    case kWaveInvalidParameter: return "An invalid parameter was passed.";
    case kWaveBadFormat: return "The wave format is not supported.";
    case kWaveStillPlaying: return "Buffers are still queued on the device.";
    case kWaveUnprepared: return "The buffer was not prepared.";
    default: return nullptr;
  }
}

}  // namespace

std::u16string WaveErrorText(std::uint32_t code, std::size_t maxLength) {
  std::string text;
  // The low 16 bits hold ALSA's positive code, which snd_strerror takes negated: 0x10010 becomes
  // snd_strerror(-16).
  if (code & kWaveAlsaErrorBase) {
    text = snd_strerror(-static_cast<int>(code & 0xFFFF));
  } else if (const char* standard = StandardText(code)) {
    text = standard;
  } else {
    text = "Unknown error.";
  }
  std::u16string wide = zr::text::Utf8ToUtf16(text);
  // The cut counts UTF-16 code units.
  if (wide.size() > maxLength) wide.resize(maxLength);
  return wide;
}

IWaveInSystem& CurrentWaveInSystem() {
  // The memory capture is checked on every call, so it takes over whenever one is installed.
  if (IWaveInSystem* memory = InstalledMemoryCapture()) return *memory;
  static std::once_flag once;
  static std::unique_ptr<CAlsaWaveInSystem> alsa;
  // The ALSA system is created on the first call that reaches here. ZR_CAPTURE_DEVICE is read only
  // then, and an empty value falls back to "default".
  std::call_once(once, [] {
    const char* name = std::getenv("ZR_CAPTURE_DEVICE");
    alsa = std::make_unique<CAlsaWaveInSystem>(name && *name ? name : "default");
  });
  return *alsa;
}

}  // namespace zr::audio
