// The row cache: the tables Song and Singer read once, in the venue's list orders, so that the
// list pages filter in memory and never query while paging.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zr {
class CAdoRecordset;
}
namespace zr::records {
struct OtherSettings;
}

namespace zr::player {

struct CachedSong {
  std::u16string SongID;    // at most 7 characters
  std::u16string SrcCode;   // 15
  std::u16string Name;      // 49
  std::u16string Singer;    // 31
  std::u16string FileName;  // 126; empty when it equals PY
  std::u16string PY;        // 31
  std::int32_t Lang = 0;
  std::int32_t Type = 0;
  std::int32_t HC = 0;
  std::int32_t WordNum = 0;
  std::int32_t WavCount = 0;
  std::int32_t WavType = 0;
  std::int32_t WavSpeed = 0;
  std::int32_t WavValue = 0;
  bool operator==(const CachedSong&) const = default;
};

struct CachedSinger {
  std::u16string Name;  // 31
  std::u16string PY;    // 17
  std::int32_t Type = 0;
  bool operator==(const CachedSinger&) const = default;
};

class RowCache {
 public:
  /// Reads both tables through `songs` (a recordset on the main database) in the orders of
  /// `other`: the song order's statement without condition, and the singer statement of the
  /// singer list mode and order. A table that cannot be read stays empty.
  void Fill(CAdoRecordset& songs, const records::OtherSettings& other);
  void Clear();

  const std::vector<CachedSong>& Songs() const { return songs_; }
  const std::vector<CachedSinger>& Singers() const { return singers_; }
  std::size_t SongCount() const { return songs_.size(); }
  std::size_t SingerCount() const { return singers_.size(); }

 private:
  std::vector<CachedSong> songs_;
  std::vector<CachedSinger> singers_;
};

}  // namespace zr::player
