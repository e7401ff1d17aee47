/*
 * Drives a capture device through a host object. Init chooses the device and buffer size.
 * StartCapture sets a PCM format, opens the device, queues buffers and starts it. StartRecording
 * attaches up to two output slots, each MP3 through a loaded lame module or WAVE through
 * CRiffWaveWriter. Each data notice feeds the open slots and hands its buffer back to the device.
 * Stop arms the host's stop timer; CloseCapture, reached from that timer or from the last buffer
 * returned while stopping, closes the device and finishes the slots. inFlight_ counts the buffers
 * the device holds, and a close notice returns the state to Ready.
 */
#include "player/recording/wave_recorder_wnd.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <thread>

#include "platform/system/byte_order.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"

using zr::audio::WaveBuffer;
using zr::audio::WaveInNotice;

namespace {

void Say(const std::u16string& text) { zr::system::ShowMessageBox(text); }

// Failures the guests could not act on: a box would only hold their selection screen, so they
// go to standard error for the staff.
void Report(const std::u16string& text) { std::cerr << "ZRPlayer: recorder: " << zr::text::Utf16ToUtf8(text) << "\n"; }

std::u16string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return zr::text::Utf8ToUtf16(text);
}

bool EndsWithMp3(const std::u16string& name) {
  std::u16string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
  return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, u".mp3") == 0;
}

std::filesystem::path FilePath(const std::u16string& name) { return zr::text::Utf16ToFileName(name); }

// A device error as "WAVEIN:<code in hex>:<the system's text> <operation>". The capture and
// playback texts are one table here; the input flag picks nothing else.
std::u16string ErrorText(std::uint32_t code, const char16_t* operation) {
  return u"WAVEIN:" + Hex(code) + u":" + zr::audio::WaveErrorText(code, 100) + u" " + operation;
}

}  // namespace

CWaveRecorderWnd::CWaveRecorderWnd(IRecorderHost& host, zr::audio::IWaveInSystem* system)
    : host_(host), system_(system ? system : &zr::audio::CurrentWaveInSystem()) {}

CWaveRecorderWnd::~CWaveRecorderWnd() { Reset(); }

int CWaveRecorderWnd::Init(unsigned device, std::uint16_t bufferBytes) {
  Reset();
  deviceId_ = device;
  // Unless kAnyDevice is given, the index must be below both the capture count and the playback
  // count.
  if (device != kAnyDevice && (device >= system_->CaptureDeviceCount() || device >= system_->PlaybackDeviceCount()))
    return 0;
  bufferSize_ = bufferBytes;
  if (!host_.CreateRecorderWindow()) {
    Say(u"Create window failed");
    return 0;
  }
  state_ = State::Ready;
  return 1;
}

void CWaveRecorderWnd::SetFormat(int stereo, std::uint32_t rate, std::uint16_t bits) {
  format_ = {};
  format_.formatTag = 1;
  // Any nonzero `stereo` gives 2 channels, and sample depth is capped at 16 bits. For 16-bit
  // stereo at 44100, blockAlign is 4 and avgBytesPerSec is 176400.
  format_.channels = stereo ? 2 : 1;
  format_.samplesPerSec = rate;
  format_.bitsPerSample = std::min<std::uint16_t>(bits, 16);
  format_.blockAlign = static_cast<std::uint16_t>(format_.bitsPerSample / 8 * format_.channels);
  format_.avgBytesPerSec = format_.samplesPerSec * format_.blockAlign;
  format_.cbSize = 0;
}

void CWaveRecorderWnd::AllocBuffers() {
  FreeBuffers();
  // For 44100 Hz, 16-bit stereo this gives 4+2+2=8 buffers; for 11025 Hz, 8-bit mono it gives
  // 1+1+1=3.
  bufferCount_ = static_cast<std::uint16_t>(format_.samplesPerSec / 11025 + format_.bitsPerSample / 8 + format_.channels);
  blocks_.assign(bufferCount_, std::vector<std::uint8_t>(bufferSize_, 0));
  headers_.assign(bufferCount_, WaveBuffer{});
}

void CWaveRecorderWnd::FreeBuffers() {
  headers_.clear();
  blocks_.clear();
}

void CWaveRecorderWnd::QueueBuffer(std::size_t index) {
  WaveBuffer& header = headers_[index];
  header = WaveBuffer{};
  header.data = blocks_[index].data();
  header.bufferLength = bufferSize_;
  // A buffer that fails to prepare or to be added is not counted in inFlight_ and stays unused.
  if (device_->PrepareHeader(header) != zr::audio::kWaveOk) return;
  if (device_->AddBuffer(header) != zr::audio::kWaveOk) return;
  ++inFlight_;
}

int CWaveRecorderWnd::StartCapture(int stereo, std::uint32_t rate, std::uint16_t bits) {
  // A repeated start while capturing succeeds without changes. A start while Stopping fails.
  if (state_ == State::Capturing) return 1;
  if (state_ != State::Ready) return 0;
  input_ = true;
  // Open outputs are closed and the encoder dropped before the new format is set.
  ResetSlots();
  SetFormat(stereo, rate, bits);
  AllocBuffers();
  std::unique_ptr<zr::audio::IWaveInDevice> opened;
  const std::uint32_t result = system_->Open(deviceId_, format_, host_, opened);
  if (result != zr::audio::kWaveOk || !opened) {
    ReportError(result, u"waveInOpen()");
    FreeBuffers();
    input_ = false;
    return 0;
  }
  device_ = std::move(opened);
  inFlight_ = 0;
  for (std::size_t i = 0; i < headers_.size(); ++i) QueueBuffer(i);
  const std::uint32_t started = device_->Start();
  if (started != zr::audio::kWaveOk) {
    // Reported, and the device is given back before its buffers go; its close notice follows.
    Report(ErrorText(started, u"waveInStart()"));
    device_->Reset();
    device_->Close();
    device_.reset();
    inFlight_ = 0;
    FreeBuffers();
    return 0;
  }
  state_ = State::Capturing;
  return 1;
}

int CWaveRecorderWnd::StartRecording(int slot, const std::u16string& fileName) {
  if (slot < 0 || slot > 1) return 0;
  int ok = 0;
  if (EndsWithMp3(fileName)) {
    // An already open slot returns 1 and ignores the new name.
    if (slots_[slot].file) return 1;
    // The 16-bit check comes first, so the encoder is only loaded when EncodeChunk can read the
    // samples as int16.
    ok = format_.bitsPerSample == 16 && LoadEncoder() && OpenMp3(fileName, slot);
  } else {
    if (slots_[slot].wave.IsOpen()) return 1;
    ok = OpenWaveFile(fileName, slot);
  }
  // When neither a device nor an open slot uses the buffers, a failed start frees them.
  if (!ok && !device_ && !SlotOpen(0) && !SlotOpen(1)) FreeBuffers();
  return ok ? 1 : 0;
}

void CWaveRecorderWnd::Stop() {
  if (state_ != State::Capturing) return;
  // Capture is not closed here. Buffers still come back and are not requeued, and the timer or the
  // last returning buffer ends the capture.
  host_.StartTimer(kStopTimer, kStopTimerMs);
  state_ = State::Stopping;
}

bool CWaveRecorderWnd::SlotOpen(int slot) const {
  return slot >= 0 && slot <= 1 && (slots_[slot].file || slots_[slot].wave.IsOpen());
}

// Closes the slot's file and WAVE writer and empties its buffers.
void CWaveRecorderWnd::Slot::Clear() {
  if (file) std::fclose(file);
  file = nullptr;
  wave.Close();
  fileName.clear();
  stream = 0;
  streamLive = false;
  output = {};
  input = {};
  capacity = fill = 0;
}

void CWaveRecorderWnd::ResetSlots() {
  for (Slot& slot : slots_) slot.Clear();
  encoder_.reset();
  samplesPerChunk_ = 0;
}

void CWaveRecorderWnd::Reset() {
  CloseCapture();
  // Whatever the device still posts refers to buffers that are gone: it is told apart by address.
  device_.reset();
  FreeBuffers();
}

int CWaveRecorderWnd::LoadEncoder() {
  if (encoder_) return 1;
  std::unique_ptr<zr::lame::LameModule> module = zr::lame::LoadLameModule("lame_enc.dll");
  if (!module) return 0;
  const zr::lame::LameFunctions& f = module->Functions();
  // writeInfoTag is not required here, because CloseMp3 falls back to writeVbrHeader when it is
  // missing.
  if (!f.initStream || !f.encodeChunk || !f.deinitStream || !f.closeStream || !f.version || !f.writeVbrHeader)
    return 0;  // released here, so that the next start tries again
  std::array<std::uint8_t, 512> version{};
  f.version(version);
  encoder_ = std::move(module);
  return 1;
}

int CWaveRecorderWnd::OpenMp3(const std::u16string& fileName, int index) {
  using zr::system::StoreLe32;
  if (!encoder_) return 0;
  Slot& slot = slots_[index];
  slot.fileName = fileName;
  // The configuration is a little-endian byte block of kBeConfigSize. Only the rate at 12 and the
  // value at 20, which is chosen by channel count, depend on the format.
  std::array<std::uint8_t, zr::lame::kBeConfigSize> config{};
  StoreLe32(config.data() + 0, zr::lame::kBeConfigKind);
  StoreLe32(config.data() + 4, 1);
  StoreLe32(config.data() + 8, zr::lame::kBeConfigSize);
  StoreLe32(config.data() + 12, format_.samplesPerSec);
  StoreLe32(config.data() + 16, 0);
  StoreLe32(config.data() + 20, format_.channels == 1 ? 3 : 1);
  StoreLe32(config.data() + 24, 192);
  StoreLe32(config.data() + 32, 4);
  StoreLe32(config.data() + 36, 1);
  StoreLe32(config.data() + 60, 1);
  StoreLe32(config.data() + 84, 1);
  const zr::lame::LameFunctions& f = encoder_->Functions();
  std::uint32_t samples = 0, outputBytes = 0;
  zr::lame::BeStream stream = 0;
  if (f.initStream(config, &samples, &outputBytes, &stream) != zr::lame::kBeOk) return 0;
  // samplesPerChunk_ is one member shared by both slots, so the slot opened last sets it.
  samplesPerChunk_ = samples;
  // With 8 buffers of 4096 bytes, this gives a 32768-byte input store.
  slot.capacity = static_cast<std::size_t>(bufferCount_) * bufferSize_;
  const std::filesystem::path path = FilePath(fileName);
  std::error_code ignored;
  // Any old file is removed first, and "wb+" then creates it empty.
  std::filesystem::remove(path, ignored);
  slot.file = std::fopen(path.c_str(), "wb+");
  if (!slot.file) {
    f.closeStream(stream);
    Report(u"Open mp3 file failed: " + fileName);
    return 0;
  }
  try {
    slot.output.assign(outputBytes, 0);
    slot.input.assign(slot.capacity, 0);
  } catch (const std::bad_alloc&) {
    f.closeStream(stream);
    // Clear also closes the file opened above.
    slot.Clear();
    Say(u"Out of memory");
    return 0;
  }
  slot.fill = 0;
  slot.stream = stream;
  slot.streamLive = true;
  return 1;
}

int CWaveRecorderWnd::OpenWaveFile(const std::u16string& fileName, int index) {
  Slot& slot = slots_[index];
  if (!slot.wave.Create(FilePath(fileName), format_)) {
    Say(u"Open wave file failed");
    return 0;
  }
  slot.fileName = fileName;
  return 1;
}

std::size_t CWaveRecorderWnd::ChunkBytes() const {
  // For 16-bit samples, a samples value of 2304 gives 4608 bytes.
  return static_cast<std::size_t>(format_.bitsPerSample / 8) * samplesPerChunk_;
}

bool CWaveRecorderWnd::EncodeChunk(Slot& slot, const std::uint8_t* data, std::size_t bytes) {
  const zr::lame::LameFunctions& f = encoder_->Functions();
  std::uint32_t written = 0;
  // `bytes / 2` is the number of int16 values. On an encoder failure the stream is closed and true
  // returned, so the caller's loop stops on streamLive while the file stays open. CloseMp3 then
  // skips the flush and the tag.
  if (f.encodeChunk(slot.stream, static_cast<std::uint32_t>(bytes / 2), reinterpret_cast<const std::int16_t*>(data),
                    slot.output.data(), &written) != zr::lame::kBeOk) {
    f.closeStream(slot.stream);
    slot.streamLive = false;
    return true;
  }
  // Returns false only on a short file write.
  return std::fwrite(slot.output.data(), 1, written, slot.file) == written;
}

void CWaveRecorderWnd::OnWaveInNotice(WaveInNotice notice, WaveBuffer* buffer) {
  switch (notice) {
    case WaveInNotice::kData:
      OnWaveInData(buffer);
      break;
    case WaveInNotice::kClose:
      // The device is gone, so everything is ready for the next StartCapture.
      inFlight_ = 0;
      state_ = State::Ready;
      input_ = false;
      break;
    case WaveInNotice::kOpen:
      break;
  }
}

void CWaveRecorderWnd::OnWaveInData(WaveBuffer* buffer) {
  // Only buffers of this capture: a notice that outlived its device or its buffers is dropped.
  if (!device_ || headers_.empty() || buffer < headers_.data() || buffer >= headers_.data() + headers_.size()) return;
  // A buffer that cannot be unprepared is neither used nor counted down.
  if (device_->UnprepareHeader(*buffer) != zr::audio::kWaveOk) return;
  if (state_ != State::Capturing) {
    // While stopping, the last buffer to come back closes the capture before the timer does.
    if (inFlight_ == 1)
      CloseCapture();
    else
      --inFlight_;
    return;
  }
  const std::size_t recorded = buffer->bytesRecorded;
  for (Slot& slot : slots_) {
    if (slot.wave.IsOpen()) {
      if (slot.wave.Write(buffer->data, recorded) != recorded) {
        // A short WAVE write stops the capture. This buffer is not requeued, so it is counted out.
        Stop();
        --inFlight_;
        return;
      }
    }
    if (slot.file && slot.streamLive) {
      const std::size_t chunk = ChunkBytes();
      // With capacity 32768, fill 30000 and 4096 recorded, `fits` is 2768 and fill becomes 32768.
      // Chunks are then encoded, and `rest` (1328) is copied after them.
      const std::size_t fits = std::min(recorded, slot.capacity - slot.fill);
      std::memcpy(slot.input.data() + slot.fill, buffer->data, fits);
      slot.fill += fits;
      bool written = true;
      // `chunk > 0` keeps a zero samplesPerChunk_ from looping forever. A fill exactly equal to a
      // chunk waits for the next buffer, because the test is strictly greater.
      while (chunk > 0 && slot.fill > chunk && slot.streamLive && written) {
        written = EncodeChunk(slot, slot.input.data(), chunk);
        std::memmove(slot.input.data(), slot.input.data() + chunk, slot.fill - chunk);
        slot.fill -= chunk;
      }
      if (!written) {
        // A file that takes no more ends the recording, as a WAVE file does; the stream goes
        // now, so that the close does not write to the file again.
        if (slot.streamLive) encoder_->Functions().closeStream(slot.stream);
        slot.streamLive = false;
        Stop();
        --inFlight_;
        Report(u"Output file write error: " + slot.fileName);
        return;
      }
      // Recorded bytes beyond the free capacity after encoding are not copied.
      const std::size_t rest = std::min(recorded - fits, slot.capacity - slot.fill);
      std::memcpy(slot.input.data() + slot.fill, buffer->data + fits, rest);
      slot.fill += rest;
    }
  }
  // The buffer is requeued; if that fails, it is no longer counted as held by the device.
  buffer->bytesRecorded = 0;
  if (device_->PrepareHeader(*buffer) != zr::audio::kWaveOk || device_->AddBuffer(*buffer) != zr::audio::kWaveOk)
    --inFlight_;
}

void CWaveRecorderWnd::OnTimer(int id) {
  if (id != kStopTimer) return;
  // The timer repeats (the host sets it so), so it is killed before closing.
  host_.KillTimer(kStopTimer);
  CloseCapture();
}

void CWaveRecorderWnd::CloseCapture() {
  if (!device_ || (state_ != State::Capturing && state_ != State::Stopping)) return;
  // A timer still armed would otherwise close the next capture.
  host_.KillTimer(kStopTimer);
  // A failed reset is reported but does not stop the close.
  const std::uint32_t reset = device_->Reset();
  if (reset != zr::audio::kWaveOk) ReportError(reset, u"waveInReset() failed");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The slots are finished after the reset, once the device takes no more buffers.
  for (Slot& slot : slots_) {
    CloseMp3(slot);
    CloseWave(slot);
  }
  // On success, state_ waits for the close notice to return to Ready.
  const std::uint32_t closed = device_->Close();
  if (closed != zr::audio::kWaveOk) {
    ReportError(closed, u"waveInClose() failed");
    // No close notice will come for a device that did not close: ready again now.
    inFlight_ = 0;
    state_ = State::Ready;
    input_ = false;
  }
  // Data notices still queued for this capture find device_ null and are dropped in OnWaveInData.
  device_.reset();
  ResetSlots();
}

// Flushes the encoder into the file and closes it. The tag is written by file name only after a
// clean flush, and the input and output stores are released.
void CWaveRecorderWnd::CloseMp3(Slot& slot) {
  if (!slot.file) return;
  const zr::lame::LameFunctions* f = encoder_ ? &encoder_->Functions() : nullptr;
  bool tag = false;
  if (f && slot.streamLive) {
    std::uint32_t written = 0;
    const std::uint32_t result = f->deinitStream(slot.stream, slot.output.data(), &written);
    if (result != zr::lame::kBeOk) {
      f->closeStream(slot.stream);
      slot.streamLive = false;
      const std::u16string message =
          u"beExitStream failed (" + zr::text::Utf8ToUtf16(std::to_string(result)) + u")";
      Say(message);
    } else if (std::fwrite(slot.output.data(), 1, written, slot.file) != written || std::fflush(slot.file) != 0) {
      f->closeStream(slot.stream);
      slot.streamLive = false;
      Say(u"Output file write error");
    } else {
      tag = true;
    }
  }
  std::fclose(slot.file);
  slot.file = nullptr;
  if (tag) {
    // Tagged while the stream lives, then released.
    const std::string name = FilePath(slot.fileName).string();
    // writeInfoTag is optional; writeVbrHeader was required in LoadEncoder.
    if (f->writeInfoTag)
      f->writeInfoTag(slot.stream, name.c_str());
    else
      f->writeVbrHeader(name.c_str());
    f->closeStream(slot.stream);
    slot.streamLive = false;
  }
  slot.output.clear();
  slot.output.shrink_to_fit();
  slot.input.clear();
  slot.input.shrink_to_fit();
  slot.fill = 0;
}

void CWaveRecorderWnd::CloseWave(Slot& slot) {
  // Close pads the data and patches the RIFF and data lengths.
  if (slot.wave.IsOpen()) slot.wave.Close();
}

// Unlike Report, which writes to standard error, this shows a message box.
void CWaveRecorderWnd::ReportError(std::uint32_t code, const char16_t* operation) { Say(ErrorText(code, operation)); }
