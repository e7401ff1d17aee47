// A venue's song mix for the selection screen's tests: 40 songs of mixed word counts (1 to 9),
// initials, languages and singers (every fifth a duet), plus song "123", and the singers with
// their song counts. Play counts are distinct, so every song order is the same queried or cached.
#pragma once

#include <string>

#include "platform/system/text_codec.h"
#include "support/temp_venue.h"

namespace zr::player_test {

struct MixedSinger {
  const char* name;
  const char* py;
  int type;
};

/// The singers of the mix: initials with 'M' at the start, in the middle and at the end.
inline constexpr MixedSinger kMixedSingers[] = {
    {"明星", "MX", 1}, {"王小明", "WXM", 0}, {"李明", "LM", 0}, {"张三", "ZS", 2}, {"李四", "LS", 2}};

/// Song i (1 to 40): SongID 2000ii, WordNum 1 + i % 9 (the name as long), PY of that length
/// starting with "ABCDEFGHJK"[i % 10], Lang i % 4, DBCount 100 - i, singer i % 5 of the list or,
/// every fifth, the duet "张三/李四".
inline bool AddMixedSongs(TempVenue& venue) {
  static constexpr char kFirst[] = "ABCDEFGHJK";
  static constexpr char kRest[] = "XYZWQ";
  std::string sql = "insert into Song (SongID, Name, Singer, PY, FileName, Lang, Type, HC, WordNum, DBCount) values ";
  for (int i = 1; i <= 40; ++i) {
    const int words = 1 + i % 9;
    std::string name, py(1, kFirst[i % 10]);
    for (int w = 0; w < words; ++w) name += "歌";
    for (int w = 1; w < words; ++w) py += kRest[(i + w) % 5];
    const std::string singer = i % 5 == 0 ? "张三/李四" : kMixedSingers[i % 5].name;
    sql += (i > 1 ? ", ('" : "('") + std::to_string(200000 + i) + "', '" + name + std::to_string(i) + "', '" + singer +
           "', '" + py + "', 'f" + std::to_string(i) + ".zrv', " + std::to_string(i % 4) + ", 1, " +
           std::to_string(i % 5 == 0 ? 1 : 0) + ", " + std::to_string(words) + ", " + std::to_string(100 - i) + ")";
  }
  sql += ", ('123', '编号歌', '明星', 'BHG', 'n.zrv', 0, 1, 0, 3, 0)";
  if (!venue.Run(text::Utf8ToUtf16(sql))) return false;
  for (const MixedSinger& s : kMixedSingers) {
    const std::string row = "insert into Singer (Name, PY, Type, SongCount) select '" + std::string(s.name) + "', '" +
                            s.py + "', " + std::to_string(s.type) +
                            ", (select count(*) from Song where '/' || Singer || '/' like '%/" + s.name + "/%')";
    if (!venue.Run(text::Utf8ToUtf16(row))) return false;
  }
  return true;
}

}  // namespace zr::player_test
