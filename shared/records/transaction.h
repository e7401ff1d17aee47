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
  /// Why the last Commit failed when the storage was the cause (a full disk), else empty.
  std::error_code CommitError() const { return commit_error_; }

 private:
  CAdoConnection& connection_;
  CAdoRecordset statement_;
  bool active_ = false;
  std::error_code commit_error_;
};

/// A savepoint: the statements run under it are undone together unless it is released. Inside
/// a transaction it undoes only its own part; outside one it is a transaction of its own.
class CSavepoint {
 public:
  /// Opens the savepoint `name` (an SQL name, not a value); Active() tells whether it opened.
  CSavepoint(CAdoConnection& connection, std::u16string_view name);
  ~CSavepoint();
  CSavepoint(const CSavepoint&) = delete;
  CSavepoint& operator=(const CSavepoint&) = delete;

  bool Active() const { return active_; }
  /// Keeps what ran under the savepoint; false (and undone) when that fails or nothing opened.
  bool Release();

 private:
  void RollBack();

  CAdoRecordset statement_;
  std::u16string name_;
  bool active_ = false;
};

}  // namespace zr::records
