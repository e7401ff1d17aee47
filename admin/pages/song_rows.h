// The Song page's work on table Song, without a window: the list query and its in-memory
// filter, the texts of a list row, and reading, saving, adding and deleting one song.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/song_files.h"
#include "shared/records/song_table.h"

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

class CSongListStore;
struct SongListFormat;

/// One song as the page and the song edit dialog hand it to each other. Texts are held whole;
/// the dialog's limits apply to what is typed.
struct SongEditRecord {
  std::u16string SongID;
  std::u16string SrcCode;
  std::u16string Name;
  std::int32_t Lang = 0;
  std::int32_t Type = 0;
  std::int32_t HC = 0;
  std::int32_t Hit = 0;
  std::int32_t WordNum = 0;
  std::u16string PY;
  std::u16string Singer;
  std::u16string FileName;
  std::int32_t WavCount = 0;
  std::int32_t WavType = 0;
  std::int32_t WavSpeed = 0;
  std::int32_t WavValue = 0;
  std::int32_t DBCount = 0;

  bool operator==(const SongEditRecord&) const = default;
};

/// The find dialog's criteria; a criterion applies when its use flag is set. Texts are upper case.
struct SongFindCriteria {
  bool UseSongID = false;
  std::u16string SongID;
  bool UseSrcCode = false;
  std::u16string SrcCode;
  bool UseName = false;
  std::u16string Name;
  bool UseLang = false;
  std::int32_t Lang = 0;
  bool UseType = false;
  std::int32_t Type = 0;
  bool UseHC = false;
  std::int32_t HC = 0;
  bool UseHit = false;
  std::int32_t Hit = 0;
  bool UsePY = false;
  std::u16string PY;
  bool UseWordNum = false;
  std::int32_t WordNum = 0;
  bool UseSinger = false;
  std::u16string Singer;

  bool operator==(const SongFindCriteria&) const = default;
};

/// Whether a song passes every criterion in use: SongID, Name, PY and Singer contain the text
/// (the song's value upper-cased); Type 70, 80 or 90 accepts its whole decade, any other type
/// only itself; HC, Lang, WordNum and Hit are equal. SrcCode is not applied on the Song page.
bool PassesCriteria(const SongFindCriteria& criteria, const records::SongRow& song);

/// The sort list's rows: the text shown and what it adds to "select * from Song".
struct SongSortOrder {
  std::u16string_view label;
  std::u16string_view order_by;
};
extern const std::array<SongSortOrder, 12> kSongSortOrders;

/// "select * from Song" with the ORDER BY of sort row `sort_row` (none outside the list).
std::u16string SongListQuery(int sort_row);

/// The Song page's columns: number, SongID, Name, Singer, language, type, chorus, word count
/// ("%3d"), pinyin and requests ("%4d"); recommended songs marked.
const SongListFormat& SongPageFormat();

/// The rows of the list query that pass `criteria`, kept as they are read for the page's list;
/// null when the query fails.
std::shared_ptr<CSongListStore> ReadSongs(CAdoConnection& connection, int sort_row, const SongFindCriteria& criteria);

/// The same rows as records, in the query's order; nothing when the query fails. Only the
/// columns the list shows are read.
std::optional<std::vector<records::SongRow>> ListSongs(CAdoConnection& connection, int sort_row,
                                                        const SongFindCriteria& criteria);

/// The ten texts of a list row: running number `number`, then SongID, Name, Singer, language,
/// type, chorus, word count, pinyin and requests.
std::vector<std::u16string> SongListTexts(const records::SongRow& song, int number);

records::SongRow ToSongRow(const SongEditRecord& record);

/// The stored song `song_id`; nothing when there is none or it cannot be read.
std::optional<SongEditRecord> LoadSongRow(CAdoConnection& connection, std::u16string_view song_id);

/// Whether a save writes the request count (DBCount). The players count requests up while a
/// song is being edited, so an edit writes the count only when the user changed it.
enum class RequestCount { kWrite, kKeepStored };

/// Adds `record` as a new row (`add`) or writes it over the row with its SongID. SrcCode is
/// never written, empty texts are stored as null. False when nothing was written.
bool SaveSongRow(CAdoConnection& connection, const SongEditRecord& record, bool add,
                 RequestCount count = RequestCount::kWrite);

/// Writes the edited song into its master-table row (AllSong) when there is one. False when a
/// row exists and cannot be written.
bool WriteBackToAllSong(CAdoConnection& connection, const SongEditRecord& record,
                        RequestCount count = RequestCount::kWrite);

/// What a batch add did: the rows added, in order, and the files that were refused.
struct BatchAddResult {
  std::vector<SongEditRecord> added;
  std::vector<std::filesystem::path> refused;  ///< the table refused them, or no number was left
  bool numbers_exhausted = false;             ///< 999999 was reached before every file had a number
};

/// Adds one self-added song per file, numbered on from NextSelfAddedSongId, type 1 ("流行"),
/// named by the file's name, in one transaction.
BatchAddResult BatchAddSongs(CAdoConnection& connection, const std::vector<std::filesystem::path>& files);

/// The message that names the files a song delete kept, one a line with its reason.
std::u16string KeptFilesMessage(const std::vector<records::KeptSongFile>& kept);

/// What deleting one song did.
enum class DeleteSongResult {
  kDeleted,
  kNotDeleted,  ///< the row could not be deleted: it stays, and no file was touched
};

/// Deletes the row of `song_id` and then, with `delete_files`, its files: a self-added song's
/// own file, or (when that cannot be deleted) its file name in each song folder unless another
/// Song row uses that name; any other song's SongID + ".zrv" (else ".zrd") in each song folder.
/// Only song files are deleted (records::WhySongFileIsKept): any other file found is kept and,
/// with `kept`, named there with the reason.
DeleteSongResult DeleteSongRow(CAdoConnection& connection, std::u16string_view song_id,
                               const std::vector<std::string>& folders, bool delete_files,
                               std::vector<records::KeptSongFile>* kept = nullptr);

}  // namespace zr::admin
