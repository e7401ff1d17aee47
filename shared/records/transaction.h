// One database transaction on a connection, rolled back unless committed.
#pragma once

#include <cstdint>
#include <optional>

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
  /// Why the transaction did not begin (WriteFailureCause), when it did not.
  std::error_code BeginError() const { return begin_error_; }

 private:
  CAdoConnection& connection_;
  CAdoRecordset statement_;
  bool active_ = false;
  std::error_code commit_error_;
  std::error_code begin_error_;
};

/// Gives `connection` a page cache large enough for a bulk write of a venue's size while it
/// lives, and puts the cache size back after. With the default cache of a few megabytes, a
/// transaction that changes a hundred thousand rows writes changed pages out (encrypted) again
/// and again before it commits, all of it while the other programs wait for the lock.
class CBulkWriteCache {
 public:
  explicit CBulkWriteCache(CAdoConnection& connection);
  ~CBulkWriteCache();
  CBulkWriteCache(const CBulkWriteCache&) = delete;
  CBulkWriteCache& operator=(const CBulkWriteCache&) = delete;

 private:
  CAdoConnection& connection_;
  std::optional<std::int64_t> kept_;
};

/// Why the statement that just failed on `connection` could not write: the storage's cause (a
/// full disk, LastStorageError), or std::errc::device_or_resource_busy when another program held
/// the database past the busy timeout; empty for a change the database refused.
std::error_code WriteFailureCause(const CAdoConnection& connection);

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
