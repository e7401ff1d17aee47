#include "shared/records/song_record.h"

#include <stdexcept>

#include "shared/db/ado_recordset.h"
#include "shared/records/record_bytes.h"

namespace zr::records {
namespace {

// `text` cut to a buffer of `units` (terminator included), never between a surrogate pair.
std::u16string Fit(std::u16string text, std::size_t units) {
  if (text.size() < units) return text;
  std::size_t keep = units - 1;
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.resize(keep);
  return text;
}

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
  std::array<std::uint8_t, kSize> bytes{};
  PutText(bytes, kSongIdOffset, kSongIdUnits, Fit(SongID, kSongIdUnits));
  PutText(bytes, kNameOffset, kNameUnits, Fit(Name, kNameUnits));
  PutText(bytes, kSingerOffset, kSingerUnits, Fit(Singer, kSingerUnits));
  PutText(bytes, kFileNameOffset, kFileNameUnits, Fit(FileName, kFileNameUnits));
  PutInt32(bytes, kWavCountOffset, WavCount);
  PutInt32(bytes, kWavTypeOffset, WavType);
  PutInt32(bytes, kWavSpeedOffset, WavSpeed);
  PutInt32(bytes, kWavValueOffset, WavValue);
  return bytes;
}

SongRecord SongRecord::FromBytes(std::span<const std::uint8_t> bytes) {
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
  record.SongID = Fit(TextField(rs, u"SongID"), SongRecord::kSongIdUnits);
  record.Name = Fit(TextField(rs, u"Name"), SongRecord::kNameUnits);
  record.Singer = Fit(TextField(rs, u"Singer"), SongRecord::kSingerUnits);
  record.FileName = TextField(rs, u"FileName");
  record.WavCount = NumberField(rs, u"WavCount");
  record.WavType = NumberField(rs, u"WavType");
  record.WavSpeed = NumberField(rs, u"WavSpeed");
  record.WavValue = NumberField(rs, u"WavValue");
  return record;
}

}  // namespace zr::records
