// The singers' song counts: how many installed songs name each singer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zr {
class CAdoConnection;
}

namespace zr::records {

struct SingerRow {
  std::int32_t SingerID = 0;
  std::u16string Name;
};

/// How many of `song_singers` (the Singer texts of the songs) name `singer_name`.
int CountSongsOfSinger(std::span<const std::u16string> song_singers, std::u16string_view singer_name);

/// Recounts `SongCount` of each of `singers` (the rows the Singer page shows) from table Song
/// and stores the counts in one transaction. The counts in the order of `singers`, or nothing
/// when the songs cannot be read or a count not stored (then no count is changed).
std::optional<std::vector<int>> RecountSingerSongs(CAdoConnection& connection,
                                                   std::span<const SingerRow> singers);

}  // namespace zr::records
