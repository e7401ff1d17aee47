// Bringing table Song in line with the song folders: rows whose file is gone are deleted, and
// files in the folders that the master table (AllSong) knows are added as songs.
#pragma once

#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

struct SongFolderScanResult {
  bool stored = true;   ///< false when the changes could not be stored (then none is)
  std::error_code error;  ///< with !stored: the cause (a full disk, the database held too long)
  int removed = 0;      ///< rows deleted because their file exists nowhere
  int added = 0;        ///< rows added from the folders
  int total = 0;        ///< the valid songs: rows kept plus rows added
  /// Folders that could not be read (a missing path folder, a self-added song's own folder):
  /// the rows that may live there are kept.
  std::vector<std::string> unavailable;
};

/// Called with the running total as rows are removed and added (the "处理:%d" caption).
using ScanProgress = std::function<void(int total)>;

/// Scans `folders` (the venue's song folders): a row is deleted only when every place its file
/// could be was looked into and none holds it; then every folder's files named by a number that
/// is not yet in Song but is in AllSong (by SongID for six characters, else by SrcCode) are
/// added, with FileName set to the file's name unless it is a ".zrv" or ".zrd" container. The
/// folders and the master table are read first, without holding the database; the deletes and
/// the adds are then written together in one short transaction, all or none. What another
/// program changed in between wins: a row it gave another file is not deleted, a number it gave
/// a row is not added again; the counts and the total are what the transaction did and left.
SongFolderScanResult ScanSongFolders(CAdoConnection& connection, const std::vector<std::string>& folders,
                                     const ScanProgress& progress = {});

}  // namespace zr::admin
