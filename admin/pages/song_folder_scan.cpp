#include "admin/pages/song_folder_scan.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_set>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/singer_codes.h"
#include "shared/records/song_files.h"
#include "shared/records/song_table.h"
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

// Adds the files of `folder` that AllSong knows; `known` holds the upper-cased numbers in Song.
int AddFolderSongs(CAdoConnection& connection, CAdoRecordset& table, const std::string& folder,
                   std::unordered_set<std::u16string>& known, int running_total, const ScanProgress& progress) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return 0;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : entries) {
    std::error_code type_error;
    if (entry.is_regular_file(type_error)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());  // a stable order whatever the folder's listing order
  int added = 0;
  CAdoRecordset master;
  master.SetConnection(&connection);
  for (const fs::path& file : files) {
    const std::u16string number = text::FileNameToUtf16(file.stem().string());
    if (number.empty() || known.contains(records::UpperCasedName(number))) continue;
    const std::u16string sql = number.size() == 6 ? u"select * from AllSong where SongID=" + SqlQuote(number)
                                                  : u"select * from AllSong where SrcCode=" + SqlQuote(number);
    if (master.Open(sql) != 1 || master.IsEOF()) continue;
    records::SongRow song = records::ReadSongRow(master);
    song.FileName = IsContainer(file) ? std::u16string() : text::FileNameToUtf16(file.filename().string());
    song.Hit = 0;
    song.DTDB = 0;
    if (!records::AddSongRow(table, song)) continue;
    known.insert(records::UpperCasedName(song.SongID));
    ++added;
    if (progress) progress(running_total + added);
  }
  return added;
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
  std::vector<std::u16string> gone;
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
    gone.push_back(song.id);
  }
  unavailable.erase(std::string());

  int total = static_cast<int>(songs.size());
  if (!gone.empty()) {
    records::CTransaction transaction(connection);
    CAdoRecordset statement;
    statement.SetConnection(&connection);
    bool deleted = transaction.Active();
    for (std::size_t i = 0; deleted && i < gone.size(); ++i) {
      deleted = statement.Open(u"delete from song where SongID=" + SqlQuote(gone[i])) == 1;
      if (progress) progress(total - static_cast<int>(i) - 1);
    }
    if (deleted && transaction.Commit()) {
      result.removed = static_cast<int>(gone.size());
      total -= result.removed;
      for (const std::u16string& id : gone) known.erase(records::UpperCasedName(id));
    } else {
      result.stored = false;
    }
  }

  {
    records::CTransaction transaction(connection);
    CAdoRecordset table;
    table.SetConnection(&connection);
    if (transaction.Active() && table.Open(u"Song", db::kCmdTable) == 1) {
      int added = 0;
      for (const std::string& folder : folders) {
        if (unavailable.contains(folder)) continue;
        added += AddFolderSongs(connection, table, folder, known, total + added, progress);
      }
      table.Close();
      if (transaction.Commit()) {
        result.added = added;
      } else {
        result.stored = false;
      }
    } else {
      result.stored = false;
    }
  }
  result.total = total + result.added;
  result.unavailable.assign(unavailable.begin(), unavailable.end());
  return result;
}

}  // namespace zr::admin
