// The row cache: the tables Song and Singer read once, in the venue's list orders, so that the
// list pages filter in memory and never query while paging.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/block_store.h"

namespace zr {
class CAdoRecordset;
}
namespace zr::records {
struct OtherSettings;
}

namespace zr::player {

/// One song as the lists read it; its texts point into the cache.
struct SongView {
  std::u16string_view SongID;    // at most 7 characters
  std::u16string_view SrcCode;   // 15
  std::u16string_view Name;      // 49
  std::u16string_view Singer;    // 31
  std::u16string_view FileName;  // whole (a cut path names another file); empty when it equals PY
  std::u16string_view PY;        // 31
  std::int32_t Lang = 0;
  std::int32_t Type = 0;
  std::int32_t HC = 0;
  std::int32_t WordNum = 0;
  std::int32_t WavCount = 0;
  std::int32_t WavType = 0;
  std::int32_t WavSpeed = 0;
  std::int32_t WavValue = 0;
};

struct CachedSinger {
  std::u16string Name;  // 31
  std::u16string PY;    // 17
  std::int32_t Type = 0;
  bool operator==(const CachedSinger&) const = default;
};

class RowCache {
 public:
  /// Reads both tables through `songs`'s connection (the main database) in the orders of
  /// `other`: the song order's statement without condition, and the singer statement of the
  /// singer list mode and order. A table that cannot be read stays empty.
  void Fill(CAdoRecordset& songs, const records::OtherSettings& other);
  void Clear();

  /// Song `index` (below SongCount()) in the cached order.
  SongView Song(std::size_t index) const;
  const std::vector<CachedSinger>& Singers() const { return singers_; }
  std::size_t SongCount() const { return songs_.size(); }
  std::size_t SingerCount() const { return singers_.size(); }

 private:
  // At a million songs a song's own strings would cost more than its texts: each song holds one
  // run of the text arena with its six texts one after the other, and their lengths.
  using TextArena = db::RunArena<char16_t, 65536>;
  struct CachedSong {
    TextArena::Place Text;
    std::array<std::uint8_t, 6> Lengths;  // SongID, SrcCode, Name, Singer, (unused), PY
    std::uint16_t FileNameLength;         // in the padding the lengths left: the song stays 48 bytes
    std::array<std::int32_t, 8> Numbers;  // Lang, Type, HC, WordNum, WavCount, WavType, WavSpeed, WavValue
  };
  static_assert(sizeof(CachedSong) == 48);

  // Blocks that never move: the table is read once, as it streams, without a copy into a
  // bigger buffer on the way.
  db::BlockStore<CachedSong, 1024> songs_;
  TextArena texts_;
  std::vector<CachedSinger> singers_;
};

}  // namespace zr::player
