// The queue file Setup/<machine id>.dat: a 52-byte header (QueueFileHeader) and the queued
// SongRecords head first, so that a player restarted within 30 minutes keeps its open requests.
//
//   0  24  Signature    UTF-16LE "ZRPLY1.0", then zeros
//   24  4  Saved        1 in every file written
//   28 16  SavedAt      local time of the save: year, month, day of week, day, hour, minute,
//                       second, millisecond (uint16 each)
//   44  4  AdviceCount  how often the screen-resolution advice was shown
//   48  4  RecordCount  records that follow
//   52     RecordCount x 432-byte SongRecord
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/song_record.h"

namespace zr::player {

/// A calendar time as the file stores it (the Windows SYSTEMTIME layout).
struct SystemTime {
  std::uint16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t DayOfWeek = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint16_t Milliseconds = 0;

  /// The local time now.
  static SystemTime LocalNow();
  /// Milliseconds since 1601-01-01 of a valid calendar time; nothing when a field is out of range.
  std::optional<std::int64_t> ToMilliseconds() const;
  bool operator==(const SystemTime&) const = default;
};

struct QueueFileHeader {
  static constexpr std::size_t kSize = 52;
  static constexpr std::u16string_view kSignature = u"ZRPLY1.0";

  std::u16string Signature;  // 12 units in the file
  std::int32_t Saved = 0;
  SystemTime SavedAt;
  std::int32_t AdviceCount = 0;
  std::int32_t RecordCount = 0;

  std::array<std::uint8_t, kSize> ToBytes() const;
  static QueueFileHeader FromBytes(std::span<const std::uint8_t, kSize> bytes);
  bool operator==(const QueueFileHeader&) const = default;
};

/// What LoadQueueFile found: the header to hold for the run and the records to queue again.
struct LoadedQueue {
  QueueFileHeader Header;
  std::vector<records::SongRecord> Records;
};

/// Saves within this time restore their records; exactly this old or older do not.
inline constexpr std::int64_t kQueueKeptMilliseconds = 30 * 60 * 1000;

/// `programFolder` + "Setup/" + `machineId` + ".dat"; an existing Setup folder is found without
/// regard to case.
std::filesystem::path QueueFilePath(const std::filesystem::path& programFolder,
                                    std::string_view machineId);

/// Writes the file: `header` gets the signature, Saved 1, SavedAt `now` and the record count
/// (its AdviceCount is written as held). A FileName longer than its field (127 characters) is
/// written empty rather than cut, so that a stored name is always whole. The file is written
/// beside and renamed over the old one, the Setup folder made when missing. False (old file
/// untouched) when it cannot be written.
bool SaveQueueFile(const std::filesystem::path& file, QueueFileHeader& header,
                   std::span<const records::SongRecord> records, const SystemTime& now);

/// Reads the file. Missing, shorter than a header or with another signature: an all-zero header
/// and no records. Otherwise Saved is 1 and the records are read when `now` is less than 30
/// minutes after SavedAt (a SavedAt in the future counts as recent; an impossible one as old),
/// else Saved is 0 and no record is read. Records are read until RecordCount or the end of the
/// file, a partial last record dropped.
LoadedQueue LoadQueueFile(const std::filesystem::path& file, const SystemTime& now);
/// As LoadQueueFile, from the bytes of `in`.
LoadedQueue ReadQueueFile(std::istream& in, const SystemTime& now);

}  // namespace zr::player
