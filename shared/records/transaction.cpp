#include "shared/records/transaction.h"

namespace zr::records {

CTransaction::CTransaction(CAdoConnection& connection) : connection_(connection) {
  statement_.SetConnection(&connection);
  active_ = statement_.Open(u"begin immediate") == 1;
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
