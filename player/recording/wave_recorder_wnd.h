// The singer recorder: owns the capture device and its buffers, takes the device's notices and its
// own stop timer on the UI thread, and writes what was captured to an MP3 file through the
// encoder library, or to a RIFF WAVE file when the name does not end in ".mp3".
//
// This is the logic; the window it lives in (the notices' and the timer's target) is an
// IRecorderHost, a QObject in the program and a queue that the test pumps in the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/wave_in.h"
#include "platform/lame/lame_enc.h"
#include "player/recording/riff_wave_writer.h"

/// The recorder's window: receives the device's notices and runs the timer on the UI thread.
class IRecorderHost : public zr::audio::IWaveInNotifyTarget {
 public:
  /// Makes the hidden window; false when it cannot be made.
  virtual bool CreateRecorderWindow() = 0;
  virtual void StartTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
};

class CWaveRecorderWnd {
 public:
  enum class State { Idle, Ready, Capturing, Stopping };
  static constexpr unsigned kAnyDevice = ~0u;
  static constexpr int kStopTimer = 1;
  static constexpr int kStopTimerMs = 1000;

  /// `system` null: the machine's capture devices (zr::audio::CurrentWaveInSystem()).
  explicit CWaveRecorderWnd(IRecorderHost& host, zr::audio::IWaveInSystem* system = nullptr);
  ~CWaveRecorderWnd();
  CWaveRecorderWnd(const CWaveRecorderWnd&) = delete;
  CWaveRecorderWnd& operator=(const CWaveRecorderWnd&) = delete;

  /// Selects the device, checks that it exists, makes the window; 1 on success.
  int Init(unsigned device, std::uint16_t bufferBytes);
  /// Opens the device and queues every buffer; 1 when capturing.
  int StartCapture(int stereo, std::uint32_t rate, std::uint16_t bits);
  /// Starts writing slot 0 or 1 to `fileName`; 1 on success or when the slot is already open.
  int StartRecording(int slot, const std::u16string& fileName);
  /// Ends the capture: the buffers still out are dropped, the last one (or timer 1) closes it.
  void Stop();
  /// A notice of the device, on the UI thread.
  void OnWaveInNotice(zr::audio::WaveInNotice notice, zr::audio::WaveBuffer* buffer);
  void OnTimer(int id);

  State GetState() const { return state_; }
  int InFlight() const { return inFlight_; }
  bool InputFlag() const { return input_; }
  const zr::audio::PcmFormat& Format() const { return format_; }
  std::uint16_t BufferCount() const { return bufferCount_; }
  std::uint16_t BufferSize() const { return bufferSize_; }
  bool HasDevice() const { return device_ != nullptr; }
  bool EncoderLoaded() const { return encoder_ != nullptr; }
  /// Whether slot 0 or 1 writes an MP3 or a WAVE file now.
  bool SlotOpen(int slot) const;

 private:
  struct Slot {
    std::u16string fileName;
    CRiffWaveWriter wave;
    zr::lame::BeStream stream = 0;
    bool streamLive = false;
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> input;
    std::size_t capacity = 0;
    std::size_t fill = 0;
    std::FILE* file = nullptr;
    /// Closes what is open (without finishing it) and forgets everything.
    void Clear();
  };

  void SetFormat(int stereo, std::uint32_t rate, std::uint16_t bits);
  void AllocBuffers();
  void FreeBuffers();
  void QueueBuffer(std::size_t index);
  void ResetSlots();
  void Reset();
  void CloseCapture();
  int LoadEncoder();
  int OpenMp3(const std::u16string& fileName, int slot);
  int OpenWaveFile(const std::u16string& fileName, int slot);
  void CloseMp3(Slot& slot);
  void CloseWave(Slot& slot);
  /// False when the file took fewer bytes than it was given.
  bool EncodeChunk(Slot& slot, const std::uint8_t* data, std::size_t bytes);
  void OnWaveInData(zr::audio::WaveBuffer* buffer);
  void ReportError(std::uint32_t code, const char16_t* operation);
  std::size_t ChunkBytes() const;

  IRecorderHost& host_;
  zr::audio::IWaveInSystem* system_;
  unsigned deviceId_ = 0;
  zr::audio::PcmFormat format_;
  std::uint16_t bufferSize_ = 1024;
  std::uint16_t bufferCount_ = 0;
  std::vector<std::vector<std::uint8_t>> blocks_;
  std::vector<zr::audio::WaveBuffer> headers_;
  int inFlight_ = 0;
  State state_ = State::Idle;
  bool input_ = false;
  std::unique_ptr<zr::audio::IWaveInDevice> device_;
  Slot slots_[2];
  std::unique_ptr<zr::lame::LameModule> encoder_;
  std::uint32_t samplesPerChunk_ = 0;
};
