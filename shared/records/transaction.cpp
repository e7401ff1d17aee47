/*
 * Scoped wrappers over a connection's transaction statements, each run through one CAdoRecordset
 * whose Open counts as success when it returns 1. CTransaction rolls back on destruction unless
 * committed, CSavepoint is undone unless released, and CBulkWriteCache changes the cache size for
 * its lifetime. WriteFailureCause sorts a failure into storage, busy or neither, and CTransaction
 * records it at begin and at commit.
 */
#include "shared/records/transaction.h"

#include <string>

#include "platform/db/prepared_statement.h"
#include "platform/system/text_codec.h"

namespace zr::records {

CTransaction::CTransaction(CAdoConnection& connection) : connection_(connection) {
  statement_.SetConnection(&connection);
  // "begin immediate" takes the write lock at once, so a busy database fails here, before any
  // statement of the transaction has run.
  active_ = statement_.Open(u"begin immediate") == 1;
  if (!active_) begin_error_ = WriteFailureCause(connection);
}

CTransaction::~CTransaction() {
  if (active_) statement_.Open(u"rollback");
}

bool CTransaction::Commit() {
  if (!active_) return false;
  if (statement_.Open(u"commit") == 1) {
    active_ = false;
    return true;
  }
  commit_error_ = connection_.LastStorageError();  // before the rollback's statement
  statement_.Open(u"rollback");
  active_ = false;
  return false;
}

CBulkWriteCache::CBulkWriteCache(CAdoConnection& connection) : connection_(connection) {
  db::PreparedStatement size(connection.Object(), u"pragma cache_size");
  // When the current size cannot be read, kept_ stays empty: the size is left unchanged and the
  // destructor puts nothing back.
  if (!size.Next()) return;
  kept_ = size.Integer(0);
  size.Reset();
  // A limit in KiB (negative), not an allocation: pages are taken as the job needs them.
  db::PreparedStatement(connection.Object(), u"pragma cache_size=-262144").Run();
}

CBulkWriteCache::~CBulkWriteCache() {
  if (!kept_) return;
  db::PreparedStatement(connection_.Object(), u"pragma cache_size=" + text::Utf8ToUtf16(std::to_string(*kept_))).Run();
}

std::error_code WriteFailureCause(const CAdoConnection& connection) {
  if (std::error_code storage = connection.LastStorageError()) return storage;
  const db::Connection* object = connection.Object();
  if (object != nullptr && object->LastFailureBusy()) return std::make_error_code(std::errc::device_or_resource_busy);
  return {};
}

CSavepoint::CSavepoint(CAdoConnection& connection, std::u16string_view name) : name_(name) {
  statement_.SetConnection(&connection);
  active_ = statement_.Open(u"savepoint " + name_) == 1;
}

CSavepoint::~CSavepoint() {
  if (active_) RollBack();
}

void CSavepoint::RollBack() {
  // Rolling back to a savepoint keeps it open; the release then ends it.
  statement_.Open(u"rollback to " + name_);
  statement_.Open(u"release " + name_);
  active_ = false;
}

bool CSavepoint::Release() {
  if (!active_) return false;
  if (statement_.Open(u"release " + name_) == 1) {
    active_ = false;
    return true;
  }
  RollBack();
  return false;
}

}  // namespace zr::records
