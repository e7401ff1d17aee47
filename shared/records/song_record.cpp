/*
 * Converts SongRecord between memory, its 432-byte queue-file form and a row of table Song.
 * ToBytes and FromBytes use the offsets declared with the type. ReadSongRecord cuts the short
 * texts to their buffers but keeps FileName whole, leaving its cut to ToBytes.
 */
#include "shared/records/song_record.h"

#include <stdexcept>

#include "shared/db/ado_recordset.h"
#include "shared/records/record_bytes.h"

namespace zr::records {
namespace {

// The result of GetText is not looked at, so a caller cannot tell an unreadable column from an
// empty one; NumberField likewise returns its value whatever GetLong reports.
std::u16string TextField(CAdoRecordset& rs, std::u16string_view name) {
  std::u16string text;
  rs.GetText(name, text);
  return text;
}

std::int32_t NumberField(CAdoRecordset& rs, std::u16string_view name) {
  std::int32_t value = 0;
  rs.GetLong(name, value);
  return value;
}

}  // namespace

std::array<std::uint8_t, SongRecord::kSize> SongRecord::ToBytes() const {
  // Zero-initialised, so every byte a text does not fill is zero and each text stays terminated.
  // Each unit takes two bytes: SongID 0..31, Name 32..95, Singer 96..159, FileName 160..415, then
  // four int32 up to 432.
  std::array<std::uint8_t, kSize> bytes{};
  PutText(bytes, kSongIdOffset, kSongIdUnits, FitText(SongID, kSongIdUnits));
  PutText(bytes, kNameOffset, kNameUnits, FitText(Name, kNameUnits));
  PutText(bytes, kSingerOffset, kSingerUnits, FitText(Singer, kSingerUnits));
  PutText(bytes, kFileNameOffset, kFileNameUnits, FitText(FileName, kFileNameUnits));
  PutInt32(bytes, kWavCountOffset, WavCount);
  PutInt32(bytes, kWavTypeOffset, WavType);
  PutInt32(bytes, kWavSpeedOffset, WavSpeed);
  PutInt32(bytes, kWavValueOffset, WavValue);
  return bytes;
}

SongRecord SongRecord::FromBytes(std::span<const std::uint8_t> bytes) {
  // Shorter input throws std::out_of_range instead of reading past the span.
  if (bytes.size() < kSize) throw std::out_of_range("SongRecord needs 432 bytes");
  SongRecord record;
  record.SongID = GetText(bytes, kSongIdOffset, kSongIdUnits);
  record.Name = GetText(bytes, kNameOffset, kNameUnits);
  record.Singer = GetText(bytes, kSingerOffset, kSingerUnits);
  record.FileName = GetText(bytes, kFileNameOffset, kFileNameUnits);
  record.WavCount = GetInt32(bytes, kWavCountOffset);
  record.WavType = GetInt32(bytes, kWavTypeOffset);
  record.WavSpeed = GetInt32(bytes, kWavSpeedOffset);
  record.WavValue = GetInt32(bytes, kWavValueOffset);
  return record;
}

SongRecord ReadSongRecord(CAdoRecordset& rs) {
  SongRecord record;
  record.SongID = FitText(TextField(rs, u"SongID"), SongRecord::kSongIdUnits);
  record.Name = FitText(TextField(rs, u"Name"), SongRecord::kNameUnits);
  record.Singer = FitText(TextField(rs, u"Singer"), SongRecord::kSingerUnits);
  record.FileName = TextField(rs, u"FileName");
  record.WavCount = NumberField(rs, u"WavCount");
  record.WavType = NumberField(rs, u"WavType");
  record.WavSpeed = NumberField(rs, u"WavSpeed");
  record.WavValue = NumberField(rs, u"WavValue");
  return record;
}

}  // namespace zr::records
