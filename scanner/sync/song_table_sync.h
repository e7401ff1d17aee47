// Brings the Song table of the installed system in line with a scan of the song folder: rows of
// songs whose file under the scanned folder is gone are deleted, and every scanned file that the
// table does not know yet gets a row with the next self-added song number. All of it is one
// transaction: a failure leaves the table as it was.
#pragma once

#include <string>

#include "scanner/scan/ktv_dir.h"
#include "shared/db/ado_connection.h"

namespace zr::scanner {

struct SongTableSyncResult {
  bool ok = false;                  ///< false: a statement failed and nothing was changed
  bool numbersExhausted = false;    ///< some files got no row: no six-digit number was left
  int deleted = 0;
  int added = 0;
  std::string error;                ///< what failed, when !ok
};

class CSongTableSync {
 public:
  /// Works on `connection`, which must be open and outlive the object.
  explicit CSongTableSync(CAdoConnection& connection) : connection_(connection) {}

  /// Synchronises with `scan` (null: no scan has run, so nothing is looked at or added).
  SongTableSyncResult Run(const CKTVDir* scan);

 private:
  CAdoConnection& connection_;
};

}  // namespace zr::scanner
