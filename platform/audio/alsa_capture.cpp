/*
 * Opens one named ALSA PCM for capture and runs a reader thread that pulls interleaved frames from
 * it into the queue that CQueuedWaveInDevice owns. Open checks the device id and the format, opens
 * the PCM nonblocking, sets its parameters and hands the handle to a CAlsaWaveInDevice.
 * StartSource prepares and starts the PCM before it launches the thread. StopSource joins the
 * thread before it drops pending frames. Overruns are counted in a counter that the system shares
 * with the device it opened last, and that device zeroes it when it is built.
 */
#include "platform/audio/alsa_capture.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/audio/queued_wave_in_device.h"

namespace zr::audio {
namespace {

// Folds a negative ALSA error into the wave error range, keeping only the low 16 bits of its
// magnitude: -EPIPE (-32) gives kWaveAlsaErrorBase | 32.
std::uint32_t AlsaCode(int error) { return kWaveAlsaErrorBase | static_cast<std::uint32_t>(-error & 0xFFFF); }

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

// Probes the PCM by opening it nonblocking and closing it at once, so counting devices does not
// wait on a busy device and does not keep it open.
bool CanOpen(const std::string& name, snd_pcm_stream_t stream) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_close(pcm);
  return true;
}

class CAlsaWaveInDevice final : public CQueuedWaveInDevice {
 public:
  CAlsaWaveInDevice(PcmHandle pcm, IWaveInNotifyTarget& target, const PcmFormat& format, double ringSeconds,
                    std::shared_ptr<std::uint64_t> overruns)
      : CQueuedWaveInDevice(target, format, ringSeconds), pcm_(std::move(pcm)), overruns_(std::move(overruns)) {
    *overruns_ = 0;
  }
  ~CAlsaWaveInDevice() override { StopSource(); }

 protected:
  std::uint32_t StartSource() override {
    // A second start while the reader thread exists succeeds without touching the PCM.
    if (reader_.joinable()) return kWaveOk;
    const int prepared = snd_pcm_prepare(pcm_.get());
    if (prepared < 0) return AlsaCode(prepared);
    const int started = snd_pcm_start(pcm_.get());
    if (started < 0) return AlsaCode(started);
    // quit_ is cleared before the thread starts, or a thread started after a stop would leave its
    // loop at once.
    quit_ = false;
    reader_ = std::thread([this] { Read(); });
    return kWaveOk;
  }

  void StopSource() override {
    quit_ = true;
    if (reader_.joinable()) reader_.join();
    // The thread is joined first, so no readi is in flight on the PCM when it is dropped.
    snd_pcm_drop(pcm_.get());
  }

 private:
  // Reads what the PCM has, in periods of about 10 ms, until told to stop.
  void Read() {
    const PcmFormat& format = Format();
    // The period is a hundredth of the rate but at least 64 frames: 44100 Hz gives 441 frames,
    // 8000 Hz gives 80, and 4000 Hz gives 64.
    const snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(format.samplesPerSec / 100, 64);
    std::vector<std::uint8_t> block(period * format.blockAlign);
    while (!quit_) {
      // Waits at most 100 ms, so a stop is seen within about that time even when no sound arrives.
      const int ready = snd_pcm_wait(pcm_.get(), 100);
      if (quit_) break;
      if (ready < 0) {
        Recover(ready);
        continue;
      }
      // Drains everything readable now; -EAGAIN or 0 means the nonblocking PCM is empty, and the
      // loop goes back to waiting.
      for (;;) {
        const snd_pcm_sframes_t frames = snd_pcm_readi(pcm_.get(), block.data(), period);
        if (frames == -EAGAIN || frames == 0) break;
        if (frames < 0) {
          Recover(static_cast<int>(frames));
          break;
        }
        Queue().Push(block.data(), static_cast<std::size_t>(frames) * format.blockAlign);
        if (quit_) break;
      }
    }
  }

  void Recover(int error) {
    // -EPIPE is an overrun and is counted; the PCM is started again only when recovery succeeds.
    if (error == -EPIPE) ++*overruns_;
    if (snd_pcm_recover(pcm_.get(), error, 1) >= 0) snd_pcm_start(pcm_.get());
  }

  PcmHandle pcm_;
  std::shared_ptr<std::uint64_t> overruns_;
  std::atomic<bool> quit_{false};
  std::thread reader_;
};

}  // namespace

CAlsaWaveInSystem::CAlsaWaveInSystem(std::string pcmName, double ringSeconds)
    : pcmName_(std::move(pcmName)), ringSeconds_(ringSeconds), overruns_(std::make_shared<std::uint64_t>(0)) {}

unsigned CAlsaWaveInSystem::CaptureDeviceCount() { return CanOpen(pcmName_, SND_PCM_STREAM_CAPTURE) ? 1 : 0; }

unsigned CAlsaWaveInSystem::PlaybackDeviceCount() { return CanOpen(pcmName_, SND_PCM_STREAM_PLAYBACK) ? 1 : 0; }

std::uint32_t CAlsaWaveInSystem::Open(unsigned device, const PcmFormat& format, IWaveInNotifyTarget& target,
                                      std::unique_ptr<IWaveInDevice>& opened) {
  opened.reset();
  // Only ids 0 and ~0u are accepted, and both open the same named PCM.
  if (device != 0 && device != ~0u) return kWaveBadDeviceId;
  // Only format tag 1 with 8- or 16-bit samples passes; these map below to unsigned 8-bit and
  // signed 16-bit little-endian.
  if (format.formatTag != 1 || (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels < 1 ||
      format.samplesPerSec == 0)
    return kWaveBadFormat;
  snd_pcm_t* raw = nullptr;
  const int error = snd_pcm_open(&raw, pcmName_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (error < 0) return AlsaCode(error);
  PcmHandle pcm(raw);
  const snd_pcm_format_t sampleFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  // Half a second of device buffer; the plug layer resamples to the asked rate.
  const int set = snd_pcm_set_params(pcm.get(), sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                                     format.samplesPerSec, 1, 500000);
  if (set < 0) return AlsaCode(set);
  // The device shares overruns_ and zeroes it on construction, so Overruns reports only the device
  // opened last.
  opened = std::make_unique<CAlsaWaveInDevice>(std::move(pcm), target, format, ringSeconds_, overruns_);
  return kWaveOk;
}

std::uint64_t CAlsaWaveInSystem::Overruns() const { return *overruns_; }

}  // namespace zr::audio
