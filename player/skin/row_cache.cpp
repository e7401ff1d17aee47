#include "player/skin/row_cache.h"

#include "player/selection/list_statements.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/settings_records.h"

namespace zr::player {
namespace {

std::u16string Text(CAdoRecordset& rs, std::u16string_view name, std::size_t limit) {
  std::u16string text;
  rs.GetText(name, text);
  if (text.size() > limit) text.resize(limit);
  return text;
}

std::int32_t Number(CAdoRecordset& rs, std::u16string_view name) {
  std::int32_t value = 0;
  rs.GetLong(name, value);
  return value;
}

// Opens `statement` and calls `read` for each row, up to the count the recordset gave.
template <typename Read>
void ReadRows(CAdoRecordset& rs, std::u16string_view statement, Read read) {
  if (rs.Open(statement) != 1) return;
  const long count = rs.GetRecordCount();
  for (long i = 0; i < count && !rs.IsEOF(); ++i, rs.MoveNext()) read();
  rs.Close();
}

}  // namespace

void RowCache::Fill(CAdoRecordset& rs, const records::OtherSettings& other) {
  Clear();
  ReadRows(rs, SongStatements(other.SongOrder).WithoutCondition, [&] {
    CachedSong song;
    song.SongID = Text(rs, u"SongID", 7);
    song.SrcCode = Text(rs, u"SrcCode", 15);
    song.Name = Text(rs, u"Name", 49);
    song.Singer = Text(rs, u"Singer", 31);
    // Compared whole, before either is cut.
    const std::u16string fileName = Text(rs, u"FileName", std::u16string::npos);
    const std::u16string py = Text(rs, u"PY", std::u16string::npos);
    song.FileName = fileName == py ? std::u16string() : fileName.substr(0, 126);
    song.PY = py.substr(0, 31);
    song.Lang = Number(rs, u"Lang");
    song.Type = Number(rs, u"Type");
    song.HC = Number(rs, u"HC");
    song.WordNum = Number(rs, u"WordNum");
    song.WavCount = Number(rs, u"WavCount");
    song.WavType = Number(rs, u"WavType");
    song.WavSpeed = Number(rs, u"WavSpeed");
    song.WavValue = Number(rs, u"WavValue");
    songs_.push_back(std::move(song));
  });
  ReadRows(rs, SingerStatementWithoutCondition(other.SingerListMode, other.SingerOrder), [&] {
    CachedSinger singer;
    singer.Name = Text(rs, u"Name", 31);
    singer.PY = Text(rs, u"PY", 17);
    singer.Type = Number(rs, u"Type");
    singers_.push_back(std::move(singer));
  });
}

void RowCache::Clear() {
  songs_.clear();
  singers_.clear();
}

}  // namespace zr::player
