// Brings the Song table of the installed system in line with a scan of the song folder: rows of
// songs whose file under the scanned folder is known to be missing are deleted (a file in a
// folder that cannot be read is not), and every scanned file that the table does not know yet
// gets a row with the next self-added song number. Stored paths are compared with scanned ones
// as the files they name (Windows paths mapped, letter case as on the disk). The disk is looked
// at first, without holding the database; the deletes and adds are then written in one short
// transaction, so a sync is stored whole or not at all and the other programs' writes wait for
// that transaction alone. What another program changed in between wins: a row it pointed at
// another file is not deleted, a file it gave a row gets no second one.
#pragma once

#include <string>
#include <vector>

#include "scanner/scan/ktv_dir.h"
#include "shared/db/ado_connection.h"

namespace zr::scanner {

struct SongTableSyncResult {
  bool ok = false;                  ///< false: refused, or nothing was stored (deleted and added 0)
  bool refused = false;             ///< no successful scan to synchronise with
  bool numbersExhausted = false;    ///< some files got no row: no six-digit number was left
  int deleted = 0;
  int added = 0;
  std::string error;                ///< what failed, when !ok
  /// Folders under the root that could not be read (paths ending in '/', sorted): the scan
  /// could not list them, or the file of a row in them could not be looked for. Their rows stay.
  std::vector<std::string> unreadableFolders;
};

class CSongTableSync {
 public:
  /// Works on `connection`, which must be open and outlive the object.
  explicit CSongTableSync(CAdoConnection& connection) : connection_(connection) {}

  /// Synchronises with `scan`; refused (nothing looked at or changed) when it is null or its
  /// scan did not succeed.
  SongTableSyncResult Run(const CKTVDir* scan);

 private:
  CAdoConnection& connection_;
};

}  // namespace zr::scanner
