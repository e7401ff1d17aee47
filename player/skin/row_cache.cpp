#include "player/skin/row_cache.h"

#include <algorithm>
#include <utility>

#include "platform/db/connection.h"
#include "platform/db/row_reader.h"
#include "platform/system/text_codec.h"
#include "player/selection/list_statements.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/variant_convert.h"
#include "shared/records/settings_records.h"

namespace zr::player {
namespace {

constexpr std::array<std::u16string_view, 6> kSongTexts = {u"SongID", u"SrcCode", u"Name",
                                                           u"Singer", u"FileName", u"PY"};
// A FileName is kept whole, up to what its length holds: a path cut short would name another
// file, or none, when the song is played.
constexpr std::array<std::size_t, 6> kSongTextLimits = {7, 15, 49, 31, 65535, 31};
constexpr std::size_t kFileName = 4;
constexpr std::size_t kPY = 5;
constexpr std::array<std::u16string_view, 8> kSongNumbers = {u"Lang",     u"Type",    u"HC",       u"WordNum",
                                                             u"WavCount", u"WavType", u"WavSpeed", u"WavValue"};

// Reads `statement` forward and calls `read` for each row; nothing when it does not run.
template <typename Read>
void ReadRows(const db::Connection& connection, std::u16string_view statement, Read read) {
  db::RowReader rows(connection, statement);
  if (!rows.IsOpen()) return;
  while (rows.Next()) read(rows);
}

std::int32_t Number(const db::RowReader& rows, int column) {
  return column < 0 ? 0 : VariantToLong(rows.Value(column));
}

}  // namespace

void RowCache::Fill(CAdoRecordset& rs, const records::OtherSettings& other) {
  Clear();
  const CAdoConnection* connection = rs.GetConnection();
  if (!connection || !connection->Object()) return;
  const db::Connection& db = *connection->Object();
  // Read forward, not through a recordset: its snapshot of every column would hold the whole
  // table a second time while the cache fills.
  std::array<int, 6> textColumns{};
  std::array<int, 8> numberColumns{};
  bool found = false;
  std::u16string run;  // one song's texts, reused from row to row
  ReadRows(db, SongStatements(other.SongOrder).WithoutCondition, [&](const db::RowReader& rows) {
    if (!std::exchange(found, true)) {
      for (std::size_t i = 0; i < kSongTexts.size(); ++i) textColumns[i] = rows.FindField(kSongTexts[i]);
      for (std::size_t i = 0; i < kSongNumbers.size(); ++i) numberColumns[i] = rows.FindField(kSongNumbers[i]);
    }
    CachedSong song{};
    run.clear();
    std::array<std::size_t, 6> starts{};
    for (std::size_t i = 0; i < kSongTexts.size(); ++i) {
      starts[i] = run.size();
      text::AppendUtf8ToUtf16(run, rows.Text(textColumns[i]));
    }
    auto whole = [&](std::size_t i) {
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : run.size();
      return std::u16string_view(run).substr(starts[i], end - starts[i]);
    };
    // Compared whole, before either is cut.
    const bool fileIsPY = whole(kFileName) == whole(kPY);
    // Each text cut to its width and moved down behind the one before it.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < kSongTexts.size(); ++i) {
      const std::u16string_view text = whole(i);
      const std::size_t length = i == kFileName && fileIsPY ? 0 : std::min(text.size(), kSongTextLimits[i]);
      std::copy_n(run.begin() + static_cast<std::ptrdiff_t>(starts[i]), length, run.begin() + static_cast<std::ptrdiff_t>(kept));
      if (i == kFileName) {
        song.FileNameLength = static_cast<std::uint16_t>(length);
      } else {
        song.Lengths[i] = static_cast<std::uint8_t>(length);
      }
      kept += length;
    }
    song.Text = texts_.Append(run.data(), kept);
    for (std::size_t i = 0; i < kSongNumbers.size(); ++i) song.Numbers[i] = Number(rows, numberColumns[i]);
    songs_.push_back(song);
  });
  ReadRows(db, SingerStatementWithoutCondition(other.SingerListMode, other.SingerOrder), [&](const db::RowReader& rows) {
    auto text = [&](std::u16string_view name, std::size_t limit) {
      std::u16string value = text::Utf8ToUtf16(rows.Text(rows.FindField(name)));
      if (value.size() > limit) value.resize(limit);
      return value;
    };
    singers_.push_back({text(u"Name", 31), text(u"PY", 17), Number(rows, rows.FindField(u"Type"))});
  });
}

SongView RowCache::Song(std::size_t index) const {
  const CachedSong& song = songs_[index];
  const char16_t* at = texts_.At(song.Text);
  std::array<std::u16string_view, 6> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::size_t length = i == kFileName ? song.FileNameLength : song.Lengths[i];
    texts[i] = std::u16string_view(at, length);
    at += length;
  }
  const auto& n = song.Numbers;
  return {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]};
}

void RowCache::Clear() {
  songs_.clear();
  texts_.clear();
  singers_.clear();
}

}  // namespace zr::player
