// A RIFF WAVE file written as the sound comes: the "fmt " chunk with the capture format, then a
// "data" chunk that grows; closing fixes the RIFF and data lengths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/audio/wave_in.h"

class CRiffWaveWriter {
 public:
  CRiffWaveWriter() = default;
  ~CRiffWaveWriter();
  CRiffWaveWriter(const CRiffWaveWriter&) = delete;
  CRiffWaveWriter& operator=(const CRiffWaveWriter&) = delete;

  /// Replaces any file of that name and writes the headers; false when it cannot be made.
  bool Create(const std::filesystem::path& path, const zr::audio::PcmFormat& format);
  /// Appends sample bytes to the data chunk; returns how many were written (short on a full disk
  /// or a file size limit).
  std::size_t Write(const std::uint8_t* data, std::size_t bytes);
  /// Pads the data chunk to an even length, fixes both lengths and closes; false when that failed.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }

  /// The 18-byte WAVEFORMATEX of a PCM format, little-endian.
  static std::array<std::uint8_t, 18> FormatBytes(const zr::audio::PcmFormat& format);

 private:
  int fd_ = -1;
  std::uint64_t dataBytes_ = 0;
  std::uint64_t dataStart_ = 0;
};
