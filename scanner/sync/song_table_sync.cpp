#include "scanner/sync/song_table_sync.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_set>
#include <vector>

#include "platform/db/prepared_statement.h"
#include "platform/system/error_text.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/song_table.h"
#include "shared/records/staging_table.h"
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

// The row of a scanned file, without its number.
records::SongRow RowOf(const SongEntry& entry) {
  records::SongRow row;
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

// A failure's words with the system's cause (a full disk) when there is one.
std::string Cause(std::string what, const std::error_code& cause) {
  if (cause) what += ": " + text::Utf16ToUtf8(system::SystemErrorText(cause));
  return what;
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

  const auto fail = [&](std::string error) {
    result = {};
    result.error = std::move(error);
    return result;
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

  // The rows of the new files, made and staged before the lock is taken, in the scan's order;
  // numbered inside it, by one statement.
  std::vector<records::SongRow> fresh;
  for (const SongEntry& entry : scan->Entries()) {
    if (known.insert(entry.FilePath).second) fresh.push_back(RowOf(entry));
  }
  records::CStagingTable staging(connection_, u"zr_sync_rows", records::SongColumnNames());
  if (!records::StageSongRows(connection_, staging, fresh)) {
    return fail(Cause("the new rows cannot be staged", records::WriteFailureCause(connection_)));
  }
  const int staged = static_cast<int>(fresh.size());

  // What was looked at on the disk is written in one short transaction: the sync is stored
  // whole or not at all, and the other programs wait for this part alone.
  records::CBulkWriteCache cache(connection_);
  records::CTransaction transaction(connection_);
  if (!transaction.Active()) return fail(Cause("the database cannot be written now", transaction.BeginError()));
  // Numbered after the greatest self-added number by value, rows about to go included, so that
  // no number is given twice; read inside the transaction, where no other program adds one.
  const int next = std::max(records::GreatestSelfAddedSongId(connection_).value_or(records::kFirstSelfAddedSongId),
                            records::kFirstSelfAddedSongId);

  db::PreparedStatement remove(connection_.Object(), u"delete from Song where SongID=?");
  if (!remove.Ready()) return fail(Cause("the Song table cannot be written: " + remove.LastError(), {}));
  for (const StoredSong& song : gone) {
    remove.BindText(1, song.songId);
    if (!remove.Run()) {
      return fail(Cause("a row cannot be deleted: " + remove.LastError(), records::WriteFailureCause(connection_)));
    }
    ++result.deleted;
  }

  // A seventh digit would make it no self-added number; cutting one would give a used number.
  // The staged rows are numbered 1.. in the scan's order (a fresh table's rowids).
  const int numbers_left = records::kLastSelfAddedSongId - next;
  result.numbersExhausted = staged > numbers_left;
  const std::u16string columns = records::SongColumnNames();
  db::PreparedStatement add(connection_.Object(), u"insert into main.Song (" + columns + u") select cast(? + rowid as text)" +
                                                      columns.substr(columns.find(u',')) + u" from " + staging.Name() +
                                                      u" where rowid<=? order by rowid");
  add.BindInteger(1, next);
  add.BindInteger(2, numbers_left);
  if (!add.Run()) return fail(Cause("a row cannot be added: " + add.LastError(), records::WriteFailureCause(connection_)));
  result.added = add.Changes();

  if (!transaction.Commit()) return fail(Cause("commit failed", transaction.CommitError()));
  result.ok = true;
  result.unreadableFolders.assign(unreadable.begin(), unreadable.end());
  return result;
}

}  // namespace zr::scanner
