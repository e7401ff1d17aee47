#include "shared/records/singer_table.h"

#include <algorithm>
#include <string>

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/singer_codes.h"
#include "shared/records/transaction.h"

namespace zr::records {

int CountSongsOfSinger(std::span<const std::u16string> song_singers, std::u16string_view singer_name) {
  return static_cast<int>(std::count_if(song_singers.begin(), song_singers.end(),
                                        [&](const std::u16string& text) {
                                          return SongNamesSinger(text, singer_name);
                                        }));
}

std::optional<std::vector<int>> RecountSingerSongs(CAdoConnection& connection,
                                                   std::span<const SingerRow> singers) {
  std::vector<std::u16string> song_singers;
  {
    CAdoRecordset songs;
    songs.SetConnection(&connection);
    if (songs.Open(u"select Singer from Song") != 1) return std::nullopt;
    for (; !songs.IsEOF(); songs.MoveNext()) {
      std::u16string text;
      songs.GetText(u"Singer", text);
      song_singers.push_back(std::move(text));
    }
  }
  std::vector<int> counts;
  counts.reserve(singers.size());
  CTransaction transaction(connection);
  if (!transaction.Active()) return std::nullopt;
  CAdoRecordset update;
  update.SetConnection(&connection);
  for (const SingerRow& singer : singers) {
    const int count = CountSongsOfSinger(song_singers, singer.Name);
    const std::u16string sql = text::Utf8ToUtf16("update Singer set SongCount=" + std::to_string(count) +
                                                 " where SingerID=" + std::to_string(singer.SingerID));
    if (update.Open(sql) != 1) return std::nullopt;
    counts.push_back(count);
  }
  return transaction.Commit() ? std::optional(counts) : std::nullopt;
}

}  // namespace zr::records
