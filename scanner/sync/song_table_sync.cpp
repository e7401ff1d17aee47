#include "scanner/sync/song_table_sync.h"

#include <algorithm>
#include <filesystem>
#include <optional>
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

// The number of a self-added song as the table's greatest is taken (six digits beginning with 9).
std::optional<int> SelfAddedNumber(std::u16string_view id) {
  if (id.size() != 6 || id.front() != u'9') return std::nullopt;
  int number = 0;
  for (const char16_t digit : id) {
    if (digit < u'0' || digit > u'9') return std::nullopt;
    number = number * 10 + (digit - u'0');
  }
  return number;
}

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
  int greatest_read = 0;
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
    greatest_read = std::max(greatest_read, SelfAddedNumber(song.songId).value_or(0));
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
  constexpr std::u16string_view kStaging = u"zr_sync_rows";
  records::CStagingTable staging(connection_, kStaging, records::SongColumnNames());
  if (!records::StageSongRows(connection_, staging, fresh)) {
    return fail(Cause("the new rows cannot be staged", records::WriteFailureCause(connection_)));
  }
  const int staged = static_cast<int>(fresh.size());
  // The staged rows by file, for the look-up inside the lock: made here, where it holds nothing,
  // instead of an index on Song that every insert into Song would pay for.
  db::PreparedStatement by_file(connection_.Object(), u"create index " + staging.Name() + u"_file on " +
                                                          std::u16string(kStaging) + u" (FileName collate nocase)");
  if (!by_file.Run()) {
    return fail(Cause("the new rows cannot be staged: " + by_file.LastError(),
                      records::WriteFailureCause(connection_)));
  }

  // What was looked at on the disk is written in one short transaction: the sync is stored
  // whole or not at all, and the other programs wait for this part alone. Another program may
  // have changed the table since it was read (a second sync, an edit): only what still holds is
  // written, and the counts say what was done.
  records::CBulkWriteCache cache(connection_);
  records::CTransaction transaction(connection_);
  if (!transaction.Active()) return fail(Cause("the database cannot be written now", transaction.BeginError()));
  // Numbered after the greatest self-added number by value, rows about to go included, so that
  // no number is given twice; read inside the transaction, where no other program adds one. The
  // number of a row read before and deleted meanwhile by another program is not given again.
  const int next = std::max({records::GreatestSelfAddedSongId(connection_).value_or(records::kFirstSelfAddedSongId),
                             greatest_read, records::kFirstSelfAddedSongId});

  // A row goes only as it was read: pointed at another file meanwhile, it stays.
  db::PreparedStatement remove(connection_.Object(), u"delete from Song where SongID=? and FileName=? collate binary");
  if (!remove.Ready()) return fail(Cause("the Song table cannot be written: " + remove.LastError(), {}));
  for (const StoredSong& song : gone) {
    remove.BindText(1, song.songId);
    remove.BindText(2, song.fileName);
    if (!remove.Run()) {
      return fail(Cause("a row cannot be deleted: " + remove.LastError(), records::WriteFailureCause(connection_)));
    }
    result.deleted += remove.Changes();
  }

  // A file that got a row meanwhile gets no second one: one pass over Song, each of its files
  // looked up among the staged ones by their index (file names compare without case). With
  // some left out, the rest are copied behind the last one, in order, and the rows before them
  // dropped, so that their numbers (by rowid, below) stay consecutive.
  const std::u16string& rows = staging.Name();
  const std::u16string columns = records::SongColumnNames();
  int left_out = 0;
  std::int64_t base = 0;  // the rowid before the first staged row
  if (staged > 0) {
    db::PreparedStatement known_now(connection_.Object(),
                                    u"delete from " + rows + u" where rowid in (select staged.rowid from main.Song as "
                                    u"song cross join " + rows + u" as staged where staged.FileName=song.FileName "
                                    u"collate nocase)");
    if (!known_now.Run()) {
      return fail(Cause("the new rows cannot be checked: " + known_now.LastError(),
                        records::WriteFailureCause(connection_)));
    }
    left_out = known_now.Changes();
  }
  if (left_out > 0) {
    db::PreparedStatement last(connection_.Object(), u"select max(rowid) from " + rows);
    db::PreparedStatement copy(connection_.Object(), u"insert into " + rows + u" (" + columns + u") select " + columns +
                                                         u" from " + rows + u" order by rowid");
    db::PreparedStatement drop(connection_.Object(), u"delete from " + rows + u" where rowid<=?");
    bool numbered = last.Next();
    if (numbered) {
      base = last.Integer(0);
      last.Reset();
      drop.BindInteger(1, base);
      numbered = copy.Run() && drop.Run();
    }
    if (!numbered) {
      return fail(Cause("the new rows cannot be numbered: " + last.LastError() + copy.LastError() + drop.LastError(),
                        records::WriteFailureCause(connection_)));
    }
  }

  // A seventh digit would make it no self-added number; cutting one would give a used number.
  const int numbers_left = records::kLastSelfAddedSongId - next;
  result.numbersExhausted = staged - left_out > numbers_left;
  db::PreparedStatement add(connection_.Object(), u"insert into main.Song (" + columns + u") select cast(? + rowid as text)" +
                                                      columns.substr(columns.find(u',')) + u" from " + rows +
                                                      u" where rowid<=? order by rowid");
  add.BindInteger(1, next - base);
  add.BindInteger(2, base + numbers_left);
  if (!add.Run()) return fail(Cause("a row cannot be added: " + add.LastError(), records::WriteFailureCause(connection_)));
  result.added = add.Changes();

  if (!transaction.Commit()) return fail(Cause("commit failed", transaction.CommitError()));
  result.ok = true;
  result.unreadableFolders.assign(unreadable.begin(), unreadable.end());
  return result;
}

}  // namespace zr::scanner
