// Table Singer: listing, adding, editing, deleting and importing singers, and the singers' song
// counts (how many installed songs name each singer).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace zr {
class CAdoConnection;
}

namespace zr::records {

struct SingerRow {
  std::int32_t SingerID = 0;
  std::u16string Name;
};

/// One singer as the Singer page and its edit dialog pass it.
struct SingerRecord {
  std::int32_t SingerID = 0;
  std::u16string Name;  // at most 31 characters
  std::u16string PY;    // at most 16 characters
  std::int32_t Type = 0;
  std::int32_t SongCount = 0;
  bool operator==(const SingerRecord&) const = default;
};

/// How many of `song_singers` (the Singer texts of the songs) name `singer_name`.
int CountSongsOfSinger(std::span<const std::u16string> song_singers, std::u16string_view singer_name);

/// The counts of every name the songs name, in one pass: each song's Singer text split at '/',
/// each part upper-cased (UpperCasedName) and counted once per song. Look names up upper-cased.
std::unordered_map<std::u16string, int> CountSongsByName(std::span<const std::u16string> song_singers);

/// Recounts `SongCount` of each of `singers` (the rows the Singer page shows) from table Song
/// and stores the counts in one transaction. `progress` hears the number of singers done. The
/// counts in the order of `singers`, or nothing when the songs cannot be read or a count not
/// stored (then no count is changed).
std::optional<std::vector<int>> RecountSingerSongs(CAdoConnection& connection,
                                                   std::span<const SingerRow> singers,
                                                   const std::function<void(int)>& progress = {});

/// The rows of "select * from Singer", or of "select * from Singer where 1 " + `condition` when
/// the condition is not empty; nothing when the query fails.
std::optional<std::vector<SingerRecord>> ListSingers(CAdoConnection& connection, std::u16string_view condition);

/// The singer with `singer_id`; nothing when there is none.
std::optional<SingerRecord> ReadSinger(CAdoConnection& connection, std::int32_t singer_id);

/// Whether a singer other than `except_id` has the name (compared as the table compares text).
bool SingerNameTaken(CAdoConnection& connection, std::u16string_view name, std::int32_t except_id = -1);

/// Stores a new singer; its SingerID, or nothing when the row was not stored.
std::optional<std::int32_t> AddSinger(CAdoConnection& connection, const SingerRecord& singer);

/// Stores the four columns of an existing singer; false when the row is not there or not stored.
bool UpdateSinger(CAdoConnection& connection, const SingerRecord& singer);

/// Deletes the singer and, as every delete does, the rows without a name; false when refused.
bool DeleteSinger(CAdoConnection& connection, std::int32_t singer_id);

/// The condition text the find dialog builds: a name part to contain and a category (-1: all).
std::u16string SingerFindCondition(std::u16string_view name, int category);

/// The category of an imported SEX text: 男 0, 女 1, a band (乐队, 乐团, 组合) 6, anything else 2.
int ImportedSingerCategory(std::u16string_view sex);

struct SingerImportResult {
  int handled = 0;
  int imported = 0;
  bool stored = true;     // false when the rows could not be stored (then none is)
  std::error_code error;  // with !stored: the cause (a full disk, the database held too long)
};

/// Adds the singers of a dBase file (fields NAME, SEX, PINYIN): deleted records, names holding
/// '/' and names already in the table (or earlier in the file) are handled but not imported.
/// The file is read first without holding the database; the new singers are then written in one
/// short transaction, checked against the names the table holds at that moment, so the import
/// is stored whole or not at all. `progress` hears the number of records handled. Nothing when
/// the file does not open.
std::optional<SingerImportResult> ImportSingers(CAdoConnection& connection, const std::filesystem::path& file,
                                                const std::function<void(int)>& progress = {});

}  // namespace zr::records
