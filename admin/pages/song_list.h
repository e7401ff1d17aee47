// What the two song-table pages (table Song, and the master table AllSong) share below their
// windows: a list's rows kept as they are read, in one compact store whose texts are made only
// for the cells drawn, and the find criteria applied while reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/controls/column_sort_list.h"
#include "admin/pages/song_rows.h"

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

/// One song as a list reads it; the texts are views into the row being read.
struct SongListFields {
  std::u16string_view SongID, SrcCode, Name, Singer, PY;
  std::int32_t Lang = 0, Type = 0, HC = 0, WordNum = 0, DBCount = 0, Hit = 0;
};

/// Copies the numbers a list shows (Lang, Type, HC, WordNum, DBCount, and Hit where both sides
/// have it) from one song record to another.
template <class From, class To>
void CopySongNumbers(const From& from, To& to) {
  to.Lang = from.Lang;
  to.Type = from.Type;
  to.HC = from.HC;
  to.WordNum = from.WordNum;
  to.DBCount = from.DBCount;
  if constexpr (requires { to.Hit = from.Hit; }) to.Hit = from.Hit;
}

/// Copies what two song records (SongListFields, SongEditRecord, records::SongRow,
/// records::AllSongRecord) both hold: the list's texts and numbers, then FileName and the Wav
/// settings where both sides have them. Texts copied into views view `from`, which must
/// outlive them.
template <class From, class To>
void CopySongFields(const From& from, To& to) {
  to.SongID = from.SongID;
  to.SrcCode = from.SrcCode;
  to.Name = from.Name;
  to.Singer = from.Singer;
  to.PY = from.PY;
  CopySongNumbers(from, to);
  if constexpr (requires { to.FileName = from.FileName; }) to.FileName = from.FileName;
  if constexpr (requires { to.WavCount = from.WavCount; }) {
    to.WavCount = from.WavCount;
    to.WavType = from.WavType;
    to.WavSpeed = from.WavSpeed;
    to.WavValue = from.WavValue;
  }
}

/// The list fields of a song record: views into `song`, which must outlive them. A record
/// without Hit lists 0.
template <class Song>
SongListFields ListFieldsOf(const Song& song) {
  SongListFields fields;
  CopySongFields(song, fields);
  return fields;
}

/// A song record holding the list fields of `fields`, its other members as they start.
template <class Song>
Song FromListFields(const SongListFields& fields) {
  Song song;
  CopySongFields(fields, song);
  return song;
}

/// Which of the criteria that not every page has a page applies.
struct CriteriaUse {
  bool src_code = false;  ///< the master table's library code
  bool hit = false;       ///< table Song's recommended flag
};

/// The Song page applies Hit and not SrcCode; the master table page the other way round.
inline constexpr CriteriaUse kSongCriteria{false, true};
inline constexpr CriteriaUse kAllSongCriteria{true, false};

/// Whether a song passes every criterion in use (and applied by `use`): SongID, SrcCode, Name,
/// PY and Singer contain the text (the song's value upper-cased); Type 70, 80 or 90 accepts its
/// whole decade, any other type only itself; HC, Lang, WordNum and Hit are equal.
bool PassesCriteria(const SongFindCriteria& criteria, const SongListFields& song, CriteriaUse use);

/// Where a table's list columns stand in its "select *" (1-based; 0 for one it lacks).
struct SongTableLayout {
  int SongID, SrcCode, Name, Singer, Lang, Type, HC, WordNum, PY, DBCount, Hit;
};
inline constexpr SongTableLayout kSongTableLayout{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
inline constexpr SongTableLayout kAllSongTableLayout{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};

/// What a list column shows.
enum class SongColumn { kNumber, kSongID, kSrcCode, kName, kSinger, kLanguage, kType, kChorus, kWordNum, kPinyin, kRequests };

/// How a page shows its songs: its columns in order, the widths of the counts ("%3d" and the
/// like) and whether recommended songs carry image 0.
struct SongListFormat {
  std::vector<SongColumn> columns;
  const char* word_num_format = "%3d";
  const char* requests_format = "%d";
  bool mark_recommended = false;
};

/// The rows of a song list: fixed fields per row and every text in shared blocks, so that a
/// million rows take about a hundred bytes each. Texts are cut to what the lists have always
/// read (63 characters, 255 for names and singers).
class CSongListStore : public CListRowSource {
 public:
  explicit CSongListStore(SongListFormat format) : format_(std::move(format)) {}

  /// Appends a song; its index.
  std::size_t Append(const SongListFields& song);
  /// Writes `song` over the row at `index` (nothing outside the store).
  void Replace(std::size_t index, const SongListFields& song);
  SongListFields Fields(std::size_t index) const;
  const SongListFormat& Format() const { return format_; }

  std::size_t Size() const override { return rows_.size(); }
  std::u16string Text(std::size_t index, int column) const override;
  int Image(std::size_t index) const override;

 private:
  enum : std::size_t { kSongID, kSrcCode, kName, kSinger, kPY, kTexts };
  struct Row {
    std::uint32_t start[kTexts];
    std::uint16_t length[kTexts];
    std::int32_t Lang, Type, HC, WordNum, DBCount, Hit;
  };
  static constexpr std::size_t kBlock = std::size_t{1} << 16;  // characters of one text block

  std::uint32_t Store(std::u16string_view text);
  std::u16string_view View(std::uint32_t start, std::uint16_t length) const;
  Row Make(const SongListFields& song);

  SongListFormat format_;
  std::deque<Row> rows_;  // grows without moving what it holds
  std::vector<std::unique_ptr<char16_t[]>> blocks_;
  std::size_t used_ = kBlock;  // characters used in the last block
};

/// The texts of one list row of `format` showing `song`, numbered `number`.
std::vector<std::u16string> SongListRowTexts(const SongListFormat& format, const SongListFields& song, int number);

/// Reads the rows of `sql` (a select of a song table laid out as `layout`) that pass
/// `criteria` into a store of `format`, each row kept as it is read; nothing when the query
/// fails.
std::shared_ptr<CSongListStore> ReadSongList(CAdoConnection& connection, std::u16string_view sql,
                                             const SongTableLayout& layout, const SongFindCriteria& criteria,
                                             CriteriaUse use, SongListFormat format);

}  // namespace zr::admin
