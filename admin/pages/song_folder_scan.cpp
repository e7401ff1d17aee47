#include "admin/pages/song_folder_scan.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_set>

#include "platform/db/prepared_statement.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/singer_codes.h"
#include "shared/records/song_files.h"
#include "shared/records/song_table.h"
#include "shared/records/staging_table.h"
#include "shared/records/transaction.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;

bool FolderAvailable(const std::string& folder) {
  const system::PathLookup found = system::LookUpIgnoringCase(folder);
  return found.Found() && found.kind == system::PathKind::kFolder;
}

bool IsFullPath(const std::string& stored) { return stored.starts_with('/') || system::IsWindowsStoredPath(stored); }

// The folder of a self-added song's own file, as a local path; empty for a bare name.
std::string OwnFolder(const std::string& stored) {
  if (!IsFullPath(stored)) return {};
  const std::string mapped = system::MapStoredPath(stored);
  const std::size_t slash = mapped.find_last_of('/');
  return slash == std::string::npos ? std::string() : mapped.substr(0, slash + 1);
}

bool IsContainer(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == ".zrv" || extension == ".zrd";
}

struct StoredSong {
  std::u16string id;
  std::u16string file_name;
};

// The master table's row of a file's number: by SongID for six characters, else the first row
// of its SrcCode. Prepared once for a whole scan.
class CMasterLookup {
 public:
  explicit CMasterLookup(CAdoConnection& connection)
      : by_id_(connection.Object(), Select(u"SongID=?")), by_code_(connection.Object(), Select(u"SrcCode=? order by rowid")) {}

  std::optional<records::SongRow> Find(const std::u16string& number) {
    db::PreparedStatement& query = number.size() == 6 ? by_id_ : by_code_;
    query.BindText(1, number);
    if (!query.Next()) return std::nullopt;
    records::SongRow song;
    song.SongID = query.Text(0);
    song.SrcCode = query.Text(1);
    song.Name = query.Text(2);
    song.Singer = query.Text(3);
    song.Lang = static_cast<std::int32_t>(query.Integer(4));
    song.Type = static_cast<std::int32_t>(query.Integer(5));
    song.HC = static_cast<std::int32_t>(query.Integer(6));
    song.WordNum = static_cast<std::int32_t>(query.Integer(7));
    song.PY = query.Text(8);
    song.DBCount = static_cast<std::int32_t>(query.Integer(9));
    song.WavCount = static_cast<std::int32_t>(query.Integer(10));
    song.WavType = static_cast<std::int32_t>(query.Integer(11));
    song.WavValue = static_cast<std::int32_t>(query.Integer(12));
    song.WavSpeed = static_cast<std::int32_t>(query.Integer(13));
    query.Reset();
    return song;
  }

 private:
  static std::u16string Select(std::u16string_view condition) {
    return u"select SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY,DBCount,WavCount,WavType,WavValue,WavSpeed "
           u"from AllSong where " +
           std::u16string(condition) + u" limit 1";
  }

  db::PreparedStatement by_id_;
  db::PreparedStatement by_code_;
};

// The rows to add for the files of `folder` that AllSong knows; `known` holds the upper-cased
// numbers in Song and takes the new ones.
void FindFolderSongs(CMasterLookup& master, const std::string& folder, std::unordered_set<std::u16string>& known,
                     std::vector<records::SongRow>& found, int running_total, const ScanProgress& progress) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : entries) {
    std::error_code type_error;
    if (entry.is_regular_file(type_error)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());  // a stable order whatever the folder's listing order
  for (const fs::path& file : files) {
    const std::u16string number = text::FileNameToUtf16(file.stem().string());
    if (number.empty() || known.contains(records::UpperCasedName(number))) continue;
    std::optional<records::SongRow> song = master.Find(number);
    if (!song) continue;
    song->FileName = IsContainer(file) ? std::u16string() : text::FileNameToUtf16(file.filename().string());
    song->Hit = 0;
    song->DTDB = 0;
    known.insert(records::UpperCasedName(song->SongID));
    found.push_back(std::move(*song));
    if (progress) progress(running_total + static_cast<int>(found.size()));
  }
}

}  // namespace

SongFolderScanResult ScanSongFolders(CAdoConnection& connection, const std::vector<std::string>& folders,
                                     const ScanProgress& progress) {
  SongFolderScanResult result;
  std::vector<StoredSong> songs;
  {
    CAdoRecordset rs;
    rs.SetConnection(&connection);
    if (rs.Open(u"select SongID,FileName from song") != 1) {
      result.stored = false;
      return result;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
      StoredSong song;
      rs.GetText(u"SongID", song.id);
      rs.GetText(u"FileName", song.file_name);
      songs.push_back(std::move(song));
    }
  }

  std::set<std::string> unavailable;
  for (const std::string& folder : folders) {
    if (!FolderAvailable(folder)) unavailable.insert(folder);
  }
  const bool every_folder_read = unavailable.empty();

  std::unordered_set<std::u16string> known;
  std::vector<StoredSong> gone;
  for (const StoredSong& song : songs) {
    known.insert(records::UpperCasedName(song.id));
    // With a song folder unavailable any row's container may lie there: none is deleted.
    if (!every_folder_read) continue;
    const system::PathState state = records::IsSongOnDisk(folders, song.id, song.file_name);
    if (state != system::PathState::kMissing) {
      if (state == system::PathState::kUnreadable) unavailable.insert(OwnFolder(text::Utf16ToFileName(song.file_name)));
      continue;
    }
    const std::string own = OwnFolder(text::Utf16ToFileName(song.file_name));
    if (!own.empty() && !FolderAvailable(own)) {
      unavailable.insert(own);
      continue;
    }
    gone.push_back(song);
  }
  unavailable.erase(std::string());
  result.unavailable.assign(unavailable.begin(), unavailable.end());

  // The folders and the master table are read before anything is written, without holding
  // the database: the rows that go and the rows that come are then written in one short
  // transaction, all or none.
  const int total = static_cast<int>(songs.size());
  for (const StoredSong& song : gone) known.erase(records::UpperCasedName(song.id));
  const int kept = total - static_cast<int>(gone.size());
  if (progress && !gone.empty()) progress(kept);
  std::vector<records::SongRow> found;
  {
    CMasterLookup master(connection);
    for (const std::string& folder : folders) {
      if (!unavailable.contains(folder)) FindFolderSongs(master, folder, known, found, kept, progress);
    }
  }

  // Staged too, with the rows that go (their numbers and files as read), so that one statement
  // deletes and one adds inside the lock.
  std::vector<records::SongRow> leaving(gone.size());
  for (std::size_t i = 0; i < gone.size(); ++i) {
    leaving[i].SongID = gone[i].id;
    leaving[i].FileName = gone[i].file_name;
  }
  records::CStagingTable going(connection, u"zr_scan_gone", records::SongColumnNames());
  records::CStagingTable coming(connection, u"zr_scan_rows", records::SongColumnNames());
  const bool staged = (leaving.empty() || records::StageSongRows(connection, going, leaving)) &&
                      (found.empty() || records::StageSongRows(connection, coming, found));
  const std::error_code staging_error = staged ? std::error_code() : records::WriteFailureCause(connection);

  result.total = total;
  if (gone.empty() && found.empty()) return result;
  if (!staged) {
    result.stored = false;
    result.error = staging_error;
    return result;
  }
  // Another program (a second ZRSetup) may have changed the table since it was read: a row goes
  // only as it was read (empty texts are staged as NULL), a number that got a row meanwhile gets
  // no second one, and the counts say what was done. Rows are found by the SongID index.
  records::CBulkWriteCache cache(connection);
  records::CTransaction transaction(connection);
  const std::u16string columns = records::SongColumnNames();
  db::PreparedStatement remove(connection.Object(), u"delete from main.Song where rowid in (select song.rowid from " +
                                                        going.Name() + u" as gone cross join main.Song as song on "
                                                        u"song.SongID=gone.SongID where ifnull(song.FileName,'')="
                                                        u"ifnull(gone.FileName,''))");
  // The numbers that got a row meanwhile leave the staged rows first: an insert that read Song
  // itself would have to collect all its rows before writing the first.
  db::PreparedStatement known_now(connection.Object(), u"delete from " + coming.Name() + u" where exists (select 1 "
                                                           u"from main.Song as song where song.SongID=" +
                                                           coming.Name() + u".SongID)");
  db::PreparedStatement add(connection.Object(), u"insert into main.Song (" + columns + u") select " + columns +
                                                     u" from " + coming.Name() + u" order by rowid");
  // The valid songs as the table now holds them, the other program's rows among them.
  db::PreparedStatement count(connection.Object(), u"select count(*) from Song");
  bool written = transaction.Active();
  if (!written) result.error = transaction.BeginError();
  int removed = 0;
  int added = 0;
  if (written && !gone.empty()) {
    written = remove.Run();
    removed = remove.Changes();
  }
  if (written && !found.empty()) {
    written = known_now.Run() && add.Run();
    added = add.Changes();
  }
  if (written) written = count.Next();
  if (!written && !result.error) result.error = records::WriteFailureCause(connection);
  if (written) {
    const int now = static_cast<int>(count.Integer(0));
    count.Reset();
    if (transaction.Commit()) {
      result.removed = removed;
      result.added = added;
      result.total = now;
    } else {
      written = false;
      result.error = transaction.CommitError();
    }
  }
  result.stored = written;
  return result;
}

}  // namespace zr::admin
