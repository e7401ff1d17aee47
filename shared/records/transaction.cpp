#include "shared/records/transaction.h"

namespace zr::records {

CTransaction::CTransaction(CAdoConnection& connection) {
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
  statement_.Open(u"rollback");
  active_ = false;
  return false;
}

}  // namespace zr::records
