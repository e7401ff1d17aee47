// The master song table page's work on table AllSong, without a window: the list query and its
// filter, the texts of a list row, reading, saving and deleting one song, the next number of a
// language, the file a preview plays, and the code tables of the dBase imports.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/pages/song_rows.h"
#include "shared/records/all_song_record.h"

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

/// The sort list's rows: the text shown and what it adds to "select * from AllSong".
extern const std::array<SongSortOrder, 10> kAllSongSortOrders;

/// "select * from AllSong" with the ORDER BY of sort row `sort_row` (none outside the list).
std::u16string AllSongListQuery(int sort_row);

/// Whether a song passes every criterion in use: SongID, SrcCode, Name, PY and Singer contain
/// the text (the song's value upper-cased); Type 70, 80 or 90 accepts its whole decade, any
/// other type only itself; HC, Lang and WordNum are equal. Hit is not applied (no such column).
bool PassesAllSongCriteria(const SongFindCriteria& criteria, const records::AllSongRecord& song);

/// The master table page's columns: number, SongID, SrcCode, Name, Singer, language, type,
/// chorus, word count ("%3d"), pinyin and requests ("%d").
const SongListFormat& AllSongPageFormat();

/// The eleven texts of a list row: running number `number`, then SongID, SrcCode, Name, Singer,
/// language, type, chorus, word count ("%3d"), pinyin and requests ("%d").
std::vector<std::u16string> AllSongListTexts(const records::AllSongRecord& song, int number);

/// The first number of a language's songs: (code + 1) × 100000.
int FirstSongNumber(int language);

class CAllSongRows {
 public:
  /// Works on `connection`, which must outlive this object.
  explicit CAllSongRows(CAdoConnection& connection) : connection_(connection) {}

  /// The rows of the list query that pass `criteria`, kept as they are read for the page's
  /// list; null when the query fails.
  std::shared_ptr<CSongListStore> Read(int sort_row, const SongFindCriteria& criteria);

  /// The same rows as records, in the query's order, with the columns the list shows; nothing
  /// when the query fails.
  std::optional<std::vector<records::AllSongRecord>> List(int sort_row, const SongFindCriteria& criteria);

  /// The stored song `song_id` (AddDate is not read); nothing when there is none.
  std::optional<records::AllSongRecord> Load(std::u16string_view song_id);

  /// Adds `record` as a new row (`add`) or writes it over the row with its SongID. Empty texts
  /// are stored as NULL; AddDate is written only when valid. False when nothing was written.
  bool Save(const records::AllSongRecord& record, bool add);

  /// Deletes the row of `song_id` and every row without a number. False when the statement was
  /// refused.
  bool Delete(std::u16string_view song_id);

  /// The number for a new song of `language` (below 0 taken as 0, above 6 as 6): one more than
  /// the numeric maximum of the language's six-digit numbers, at least FirstSongNumber. Nothing
  /// when the language's range is full. A query that fails gives the first number.
  std::optional<int> NextSongNumber(int language);

  /// The file a preview of `song_id` plays: SongID + ".zrv", then ".zrd", folder by folder over
  /// the venue's song folders, names matched without case; empty when there is none.
  std::filesystem::path ResolvePreviewFile(std::u16string_view song_id);

  /// Deletes every row of library code `code`. False when the delete was refused.
  bool ReplaceBySrcCode(std::u16string_view code);

  /// Whether table Singer has a singer called `name`; false when the query cannot run.
  bool SingerExists(std::u16string_view name);

  CAdoConnection& Connection() { return connection_; }

 private:
  CAdoConnection& connection_;
};

/// The language code of a library's LANGUAGE text (compared exactly); 6 for any other text.
int LanguageCodeOf(std::u16string_view text);
/// The type code of a library's TYPE text (compared exactly, first match wins); 9 otherwise.
int TypeCodeOf(std::u16string_view text);

}  // namespace zr::admin
