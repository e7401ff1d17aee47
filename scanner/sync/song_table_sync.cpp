#include "scanner/sync/song_table_sync.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_set>
#include <vector>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/song_table.h"
#include "shared/records/transaction.h"

namespace zr::scanner {
namespace {

struct StoredSong {
  std::u16string songId;
  std::u16string fileName;
};

std::string LastError(const CAdoRecordset& rs, std::string_view what) {
  std::string error(what);
  if (const auto& object = rs.Object(); object && !object->LastError().empty()) error += ": " + object->LastError();
  return error;
}

records::SongRow RowOf(const SongEntry& entry, int songId) {
  records::SongRow row;
  row.SongID = text::Utf8ToUtf16(std::to_string(songId));
  // Titles and singers are read by people; the path must lead back to the file's bytes.
  row.Name = text::FileNameToDisplayText(entry.Title);
  row.Singer = text::FileNameToDisplayText(entry.Singer);
  row.FileName = text::FileNameToUtf16(entry.FilePath);
  row.Lang = entry.Lang;
  row.Type = entry.Type;
  row.HC = entry.HC;
  row.WordNum = entry.WordNum;
  row.PY = text::Utf8ToUtf16(entry.PY);
  row.DBCount = entry.DBCount;
  row.Hit = 0;
  row.WavCount = entry.WavCount;
  row.WavType = entry.WavType;
  row.WavValue = entry.WavValue;
  row.WavSpeed = entry.WavSpeed;
  row.DTDB = 0;
  return row;
}

// The local path a stored FileName names, in the form the scan gives paths: Windows paths
// mapped, no "." or ".." parts, no doubled separators. Empty for a path that is not absolute.
std::string LocalPathOf(std::u16string_view fileName) {
  const std::string mapped = system::MapStoredPath(text::Utf16ToFileName(fileName));
  if (!mapped.starts_with('/')) return {};
  return std::filesystem::path(mapped).lexically_normal().string();
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

}  // namespace

SongTableSyncResult CSongTableSync::Run(const CKTVDir* scan) {
  SongTableSyncResult result;
  if (scan == nullptr || !scan->Scanned()) {
    // Without a folder that was read there is nothing to judge a row by.
    result.refused = true;
    result.error = "no song folder has been read";
    return result;
  }
  const std::string& root = scan->RootText();
  std::set<std::string> unreadable(scan->UnreadableFolders().begin(), scan->UnreadableFolders().end());

  // Short transactions, so that a player's counts and the other programs' edits get in during a
  // long sync. Returning without Commit rolls the batch in hand back; earlier ones are kept.
  records::CBatchedTransaction transaction(connection_);
  if (!transaction.Active()) {
    result.error = "the database cannot be written now";
    return result;
  }
  int keptDeleted = 0;
  int keptAdded = 0;
  const auto fail = [&](std::string error) {
    result = {};
    result.deleted = keptDeleted;
    result.added = keptAdded;
    result.error = std::move(error);
    return result;
  };
  // After each row: a batch that ran its time is committed, and the next one numbers on after
  // whatever another program added in between.
  int next = 0;
  const auto checkpoint = [&] {
    switch (transaction.Checkpoint()) {
      case records::CBatchedTransaction::Step::kSameBatch:
        return true;
      case records::CBatchedTransaction::Step::kNewBatch:
        keptDeleted = result.deleted;
        keptAdded = result.added;
        next = std::max(next, records::GreatestSelfAddedSongId(connection_).value_or(next));
        return true;
      case records::CBatchedTransaction::Step::kFailed:
        return false;
    }
    return false;
  };

  // Only rows of files under the scanned folder are judged: songs on other disks, and songs the
  // administration program added by bare file name, are not this scan's to judge. A row goes
  // only when its file is known to be missing; one in a folder that cannot be read stays. The
  // files of the rows are the paths the table knows, as the disk spells them.
  std::vector<StoredSong> gone;
  std::unordered_set<std::string> known;
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  if (!rs.Open(u"SELECT SongID, FileName from Song where FileName<>''", db::kCmdText, db::kOpenStatic,
               db::kLockReadOnly)) {
    return fail(LastError(rs, "the Song table cannot be read"));
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    StoredSong song;
    rs.GetText(u"SongID", song.songId);
    rs.GetText(u"FileName", song.fileName);
    const std::string path = LocalPathOf(song.fileName);
    if (path.empty()) continue;
    // Spelt in another case than the root, a path is under it when its folder is.
    if (!path.starts_with(root) && !system::FindIgnoringCase(FolderOf(path)).string().append("/").starts_with(root)) {
      continue;
    }
    const system::PathLookup file = system::LookUpIgnoringCase(path);
    switch (file.state) {
      case system::PathState::kFound:
        known.insert(file.path.string());
        break;
      case system::PathState::kMissing:
        gone.push_back(std::move(song));
        break;
      case system::PathState::kUnreadable:
        unreadable.insert(FolderOf(path));
        break;
    }
  }
  rs.Close();

  // Numbered after the greatest self-added number by value, rows about to go included, so that
  // no number is given twice.
  next = std::max(records::GreatestSelfAddedSongId(connection_).value_or(records::kFirstSelfAddedSongId),
                  records::kFirstSelfAddedSongId);

  for (const StoredSong& song : gone) {
    if (!rs.Open(u"delete from Song where SongID=" + SqlQuote(song.songId))) {
      return fail(LastError(rs, "a row cannot be deleted"));
    }
    ++result.deleted;
    if (!checkpoint()) return fail("commit failed");
  }

  if (!rs.Open(u"Song", db::kCmdTable)) return fail(LastError(rs, "the Song table cannot be opened"));
  for (const SongEntry& entry : scan->Entries()) {
    if (known.contains(entry.FilePath)) continue;
    if (next >= records::kLastSelfAddedSongId) {
      // A seventh digit would make it no self-added number; cutting one would give a used number.
      result.numbersExhausted = true;
      break;
    }
    if (!records::AddSongRow(rs, RowOf(entry, ++next))) return fail(LastError(rs, "a row cannot be added"));
    known.insert(entry.FilePath);
    ++result.added;
    if (!checkpoint()) return fail("commit failed");
  }
  rs.Close();

  if (!transaction.Commit()) return fail("commit failed");
  result.ok = true;
  result.unreadableFolders.assign(unreadable.begin(), unreadable.end());
  return result;
}

}  // namespace zr::scanner
