// SongRecord: one request as it travels from a song list through the request queue and the queue
// file to playback. In memory the texts are plain strings; the 432-byte form (UTF-16LE texts in
// fixed, terminated, zero-filled buffers, then four little-endian int32) is the queue file's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zr {
class CAdoRecordset;
}

namespace zr::records {

struct SongRecord {
  static constexpr std::size_t kSize = 432;
  // Field buffers in UTF-16 units, terminator included, and their byte offsets.
  static constexpr std::size_t kSongIdUnits = 16;
  static constexpr std::size_t kNameUnits = 32;
  static constexpr std::size_t kSingerUnits = 32;
  static constexpr std::size_t kFileNameUnits = 128;
  static constexpr std::size_t kSongIdOffset = 0;
  static constexpr std::size_t kNameOffset = 32;
  static constexpr std::size_t kSingerOffset = 96;
  static constexpr std::size_t kFileNameOffset = 160;
  static constexpr std::size_t kWavCountOffset = 416;
  static constexpr std::size_t kWavTypeOffset = 420;
  static constexpr std::size_t kWavSpeedOffset = 424;
  static constexpr std::size_t kWavValueOffset = 428;

  std::u16string SongID;    // at most 15 characters
  std::u16string Name;      // at most 31
  std::u16string Singer;    // at most 31
  std::u16string FileName;  // whole in memory; 127 characters in the 432-byte form
  std::int32_t WavCount = 0;  // track layout of the song file
  std::int32_t WavType = 0;   // which track carries the original vocal
  std::int32_t WavSpeed = 0;  // audio delay in milliseconds
  std::int32_t WavValue = 0;  // volume adjustment in percent

  /// The 432-byte form; each text cut to its buffer, every unused byte zero.
  std::array<std::uint8_t, kSize> ToBytes() const;
  /// Reads the 432-byte form; each text ends at its terminator or its buffer's end. `bytes` must
  /// hold at least kSize bytes (the rest is ignored).
  static SongRecord FromBytes(std::span<const std::uint8_t> bytes);

  bool operator==(const SongRecord&) const = default;
};

/// The current row of a recordset on table Song as a request: SongID, Name and Singer cut to
/// their buffers (terminator included), FileName whole, the four Wav numbers.
SongRecord ReadSongRecord(CAdoRecordset& rs);

}  // namespace zr::records
