// One database transaction on a connection, rolled back unless committed.
#pragma once

#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"

namespace zr::records {

class CTransaction {
 public:
  /// Begins a write transaction; Active() tells whether it began.
  explicit CTransaction(CAdoConnection& connection);
  ~CTransaction();
  CTransaction(const CTransaction&) = delete;
  CTransaction& operator=(const CTransaction&) = delete;

  bool Active() const { return active_; }
  /// Commits; false (and rolled back) when the commit fails or nothing had begun.
  bool Commit();

 private:
  CAdoRecordset statement_;
  bool active_ = false;
};

}  // namespace zr::records
