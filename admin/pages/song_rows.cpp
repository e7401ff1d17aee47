/*
 * Reads and writes table Song for the song page. The list query adds the order clause of the
 * chosen sort row, and the rows are read into a store filtered by the find criteria. Single rows
 * are loaded and saved, and a save can be copied to AllSong when that table has the same SongID.
 * Batch add numbers new songs from the next self-added id inside one transaction. Delete removes
 * the row first and then, on request, its files from the song folders. It spares files another row
 * still names and files that WhySongFileIsKept returns a reason for.
 */
#include "admin/pages/song_rows.h"

#include "admin/pages/song_list.h"

#include <QString>

#include <algorithm>

#include "platform/db/record_binding.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/singer_codes.h"
#include "shared/records/song_codes.h"
#include "shared/records/song_files.h"
#include "shared/records/transaction.h"

namespace zr::admin {
namespace {

using records::SongRow;

// Example: 42 becomes u"42".
std::u16string Decimal(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

// The table a save writes: AllSong has no Hit and no FileName column.
enum class SongTable { kSong, kAllSong };

// Writes the columns a save writes (everything but SrcCode, DTDB and LastDB).
bool PutSong(CAdoRecordset& rs, const SongEditRecord& record, RequestCount count = RequestCount::kWrite,
             SongTable table = SongTable::kSong) {
  // Each put must return 1, and && stops at the first failure, leaving later columns unwritten for
  // the caller to cancel. For AllSong the Hit and FileName terms hold without a call. kKeepStored
  // leaves DBCount as stored.
  const bool song = table == SongTable::kSong;
  return rs.PutString(u"SongID", record.SongID) == 1 && rs.PutString(u"Name", record.Name) == 1 &&
         rs.PutString(u"Singer", record.Singer) == 1 && rs.PutLong(u"Lang", record.Lang) == 1 &&
         rs.PutLong(u"Type", record.Type) == 1 && rs.PutLong(u"HC", record.HC) == 1 &&
         (!song || rs.PutLong(u"Hit", record.Hit) == 1) && rs.PutLong(u"WordNum", record.WordNum) == 1 &&
         rs.PutString(u"PY", record.PY) == 1 && (!song || rs.PutString(u"FileName", record.FileName) == 1) &&
         rs.PutLong(u"WavCount", record.WavCount) == 1 && rs.PutLong(u"WavType", record.WavType) == 1 &&
         rs.PutLong(u"WavSpeed", record.WavSpeed) == 1 && rs.PutLong(u"WavValue", record.WavValue) == 1 &&
         (count == RequestCount::kKeepStored || rs.PutLong(u"DBCount", record.DBCount) == 1);
}

// Runs one statement through a throwaway recordset and is true only when Open returns 1.
bool Run(CAdoConnection& connection, const std::u16string& sql) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  return rs.Open(sql) == 1;
}

std::string NamePart(const std::string& stored) {
  // When IsWindowsStoredPath holds, the name follows the last backslash or slash; otherwise only a
  // slash separates. Example: "dir\\a.zrv" with backslashes allowed gives "a.zrv". A string with
  // no separator comes back whole.
  const std::size_t at = stored.find_last_of(system::IsWindowsStoredPath(stored) ? "\\/" : "/");
  return at == std::string::npos ? stored : stored.substr(at + 1);
}

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return records::UpperCasedName(a) == records::UpperCasedName(b);
}

// Whether a Song row still names a file called `name` (the part after its folder).
bool NameInUse(CAdoConnection& connection, const std::u16string& name) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  // SQL only narrows the rows to FileNames ending in the same characters, case ignored. The loop
  // then compares whole name parts, because a stored "xa.zrv" also ends in "a.zrv".
  const std::u16string sql = u"select FileName from Song where substr(FileName,-" + Decimal(static_cast<long long>(name.size())) +
                             u")=" + SqlQuote(name) + u" COLLATE NOCASE";
  if (rs.Open(sql) != 1) return true;  // cannot tell: spare the file
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::u16string stored;
    rs.GetText(u"FileName", stored);
    if (SameNameIgnoringCase(text::FileNameToUtf16(NamePart(text::Utf16ToFileName(stored))), name)) return true;
  }
  return false;
}

// Deletes the song file `path` names (letter case ignored) when it is one; a file that is no
// song file stays and is named in `kept`.
bool RemoveSongFile(const std::filesystem::path& path, const std::vector<std::string>& folders,
                    std::vector<records::KeptSongFile>* kept) {
  // An empty result means nothing matched the path in any letter case. Directories and other
  // non-regular entries are left alone.
  const std::filesystem::path found = system::FindIgnoringCase(path);
  if (found.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(found, ec)) return false;
  if (auto reason = records::WhySongFileIsKept(found, folders)) {
    // The same file may be met again through a song folder: it is named once.
    if (kept && std::none_of(kept->begin(), kept->end(), [&](const auto& k) { return k.file == found; }))
      kept->push_back({found, std::move(*reason)});
    return false;
  }
  // This is true only when the file was actually removed; an error sets ec and gives false.
  return std::filesystem::remove(found, ec);
}

}  // namespace

bool PassesCriteria(const SongFindCriteria& criteria, const SongRow& song) {
  return PassesCriteria(criteria, ListFieldsOf(song), kSongCriteria);
}

const SongListFormat& SongPageFormat() {
  static const SongListFormat format{{SongColumn::kNumber, SongColumn::kSongID, SongColumn::kName, SongColumn::kSinger,
                                      SongColumn::kLanguage, SongColumn::kType, SongColumn::kChorus,
                                      SongColumn::kWordNum, SongColumn::kPinyin, SongColumn::kRequests},
                                     "%3d",
                                     "%4d",
                                     true};
  return format;
}

// Names sort in pinyin order, as a header click on the list sorts them.
const std::array<SongSortOrder, 12> kSongSortOrders = {{
    {u"无", u""},
    {u"歌曲编号", u" order by SongID"},
    {u"歌曲名称", u" order by Name collate PINYIN"},
    {u"歌星", u" order by Singer collate PINYIN"},
    {u"语种", u" order by Lang"},
    {u"歌类", u" order by Type"},
    {u"合唱", u" order by HC"},
    {u"字数", u" order by WordNum"},
    {u"拼音", u" order by PY"},
    {u"点播", u" order by DBCount desc"},
    {u"字数+字母", u" order by WordNum,PY"},
    {u"语种+字数+字母", u" order by Lang,WordNum,PY"},
}};

std::u16string SongListQuery(int sort_row) {
  std::u16string sql = u"select * from Song";
  // A row outside 0..11 gives the unsorted query, like row 0, whose clause is empty. Example: row
  // 10 gives "select * from Song order by WordNum,PY".
  if (sort_row >= 0 && sort_row < static_cast<int>(kSongSortOrders.size())) {
    sql += kSongSortOrders[static_cast<std::size_t>(sort_row)].order_by;
  }
  return sql;
}

std::shared_ptr<CSongListStore> ReadSongs(CAdoConnection& connection, int sort_row, const SongFindCriteria& criteria) {
  return ReadSongList(connection, SongListQuery(sort_row), kSongTableLayout, criteria, kSongCriteria, SongPageFormat());
}

std::optional<std::vector<SongRow>> ListSongs(CAdoConnection& connection, int sort_row,
                                              const SongFindCriteria& criteria) {
  const std::shared_ptr<CSongListStore> store = ReadSongs(connection, sort_row, criteria);
  // A null store means the read failed. It is reported as nullopt, apart from an empty vector when
  // no row matches.
  if (!store) return std::nullopt;
  std::vector<SongRow> rows;
  rows.reserve(store->Size());
  for (std::size_t i = 0; i < store->Size(); ++i) rows.push_back(FromListFields<SongRow>(store->Fields(i)));
  return rows;
}

std::vector<std::u16string> SongListTexts(const SongRow& song, int number) {
  return SongListRowTexts(SongPageFormat(), ListFieldsOf(song), number);
}

SongRow ToSongRow(const SongEditRecord& record) {
  SongRow row;
  CopySongFields(record, row);
  return row;
}

std::optional<SongEditRecord> LoadSongRow(CAdoConnection& connection, std::u16string_view song_id) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  // The result is nullopt both when the query fails and when no row has that SongID.
  if (rs.Open(u"Select * from song where SongID=" + SqlQuote(song_id)) != 1 || rs.IsEOF()) return std::nullopt;
  SongEditRecord record;
  CopySongFields(records::ReadSongRow(rs), record);
  return record;
}

bool SaveSongRow(CAdoConnection& connection, const SongEditRecord& record, bool add, RequestCount count) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  // Adding opens the whole table and appends a row. Editing opens the row with the record's SongID
  // and fails when it is gone.
  if (add) {
    if (rs.Open(u"song", db::kCmdTable) != 1 || rs.AddNew() != 1) return false;
  } else if (rs.Open(u"Select * from song where SongID=" + SqlQuote(record.SongID)) != 1 || rs.IsEOF()) {
    return false;
  }
  // A failed put is cancelled so no half-written row stays pending on the recordset.
  if (!PutSong(rs, record, count)) {
    rs.CancelUpdate();
    return false;
  }
  return rs.Update() == 1;
}

bool WriteBackToAllSong(CAdoConnection& connection, const SongEditRecord& record, RequestCount count) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  if (rs.Open(u"Select * from AllSong where SongID=" + SqlQuote(record.SongID)) != 1) return false;
  if (rs.IsEOF()) return true;  // not in the master table: nothing to write back
  if (!PutSong(rs, record, count, SongTable::kAllSong)) {
    rs.CancelUpdate();
    return false;
  }
  return rs.Update() == 1;
}

BatchAddResult BatchAddSongs(CAdoConnection& connection, const std::vector<std::filesystem::path>& files) {
  BatchAddResult result;
  // The first number is taken before the transaction starts. A missing number refuses every file
  // below.
  std::optional<int> number = records::NextSelfAddedSongId(connection);
  records::CTransaction transaction(connection);
  CAdoRecordset table;
  table.SetConnection(&connection);
  // Without a transaction or the table, every file is refused, nothing is added and
  // numbers_exhausted stays false.
  if (!transaction.Active() || table.Open(u"song", db::kCmdTable) != 1) {
    result.refused = files;
    return result;
  }
  for (const std::filesystem::path& file : files) {
    // Once the numbers run out, this and every later file are refused and numbers_exhausted is
    // set.
    if (!number || *number > records::kLastSelfAddedSongId) {
      result.numbers_exhausted = true;
      result.refused.push_back(file);
      continue;
    }
    SongEditRecord record;
    record.SongID = Decimal(*number);
    // The name keeps the file's extension. FileName holds the whole path as given, Type is pop,
    // and the other fields keep their defaults.
    record.Name = text::FileNameToDisplayText(file.filename().string());
    record.FileName = text::FileNameToUtf16(file.string());
    record.Type = records::kTypePop;
    if (table.AddNew() == 1 && PutSong(table, record) && table.Update() == 1) {
      result.added.push_back(std::move(record));
    } else {
      table.CancelUpdate();
      result.refused.push_back(file);
    }
    // The number advances for refused files too. Example: from 900, if the second of three fails,
    // the songs added are 900 and 902.
    ++*number;
  }
  table.Close();
  // A failed commit saves nothing, so every added file moves back to refused, its path converted
  // from the stored FileName.
  if (!transaction.Commit()) {
    for (SongEditRecord& record : result.added) result.refused.emplace_back(text::Utf16ToFileName(record.FileName));
    result.added.clear();
  }
  return result;
}

std::u16string KeptFilesMessage(const std::vector<records::KeptSongFile>& kept) {
  // A heading, then one CRLF-separated line per kept file with its reason in parentheses.
  std::u16string text = u"以下文件没有删除:";
  for (const records::KeptSongFile& file : kept)
    text += u"\r\n" + text::FileNameToDisplayText(file.file.string()) + u" (" + file.reason + u")";
  return text;
}

DeleteSongResult DeleteSongRow(CAdoConnection& connection, std::u16string_view song_id,
                               const std::vector<std::string>& folders, bool delete_files,
                               std::vector<records::KeptSongFile>* kept) {
  std::u16string stored;
  // FileName is read before the delete because the row is gone afterwards. A missing row leaves it
  // empty.
  if (delete_files) {
    CAdoRecordset rs;
    rs.SetConnection(&connection);
    if (rs.Open(u"select FileName from song where SongID=" + SqlQuote(song_id)) == 1 && !rs.IsEOF()) {
      rs.GetText(u"FileName", stored);
    }
  }
  // The row goes first: files are deleted only for a song that is gone from the table.
  if (!Run(connection, u"delete from song where SongID=" + SqlQuote(song_id))) return DeleteSongResult::kNotDeleted;
  if (!delete_files) return DeleteSongResult::kDeleted;

  // Self-added songs are deleted by the path stored in FileName; other songs by their SongID in
  // each song folder.
  if (records::IsSelfAddedSongId(song_id)) {
    const std::string path = text::Utf16ToFileName(stored);
    if (path.empty()) return DeleteSongResult::kDeleted;
    if (RemoveSongFile(system::MapStoredPath(path), folders, kept)) return DeleteSongResult::kDeleted;
    // Moved away: look for its name in the song folders, unless another song uses that name.
    const std::string name = NamePart(path);
    // Empty, "." and ".." are refused so that folder + name names a file, not a folder. NameInUse
    // runs after the row is deleted, so only other rows can spare the name.
    if (name.empty() || name == "." || name == ".." || NameInUse(connection, text::FileNameToUtf16(name))) {
      return DeleteSongResult::kDeleted;
    }
    // Each folder string is joined directly with the name, and each match found is handed to
    // RemoveSongFile.
    for (const std::string& folder : folders) RemoveSongFile(folder + name, folders, kept);
    return DeleteSongResult::kDeleted;
  }
  const std::string id = text::Utf16ToFileName(song_id);
  // An id with a slash, or an id of "." or "..", is skipped so that folder + id names a file
  // directly inside the folder.
  if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..") return DeleteSongResult::kDeleted;
  for (const std::string& folder : folders) {
    // In each folder .zrv is tried first. .zrd is tried only when no .zrv was removed there,
    // including when a .zrv was kept.
    if (!RemoveSongFile(folder + id + ".zrv", folders, kept)) RemoveSongFile(folder + id + ".zrd", folders, kept);
  }
  return DeleteSongResult::kDeleted;
}

}  // namespace zr::admin
