/*
 * Keeps one temporary table for the object's life: made in the constructor, filled between
 * BeginFilling and EndFilling, and dropped in the destructor, which first rolls back a fill left
 * open. ready_ and filling_ let each cleanup run only after its step succeeded.
 */
#include "shared/records/staging_table.h"

#include "shared/db/ado_connection.h"

namespace zr::records {

CStagingTable::CStagingTable(CAdoConnection& connection, std::u16string_view name, std::u16string_view columns)
    : connection_(connection), qualified_(u"temp." + std::u16string(name)) {
  ready_ = Run(u"drop table if exists " + qualified_) &&
           Run(u"create temp table " + std::u16string(name) + u" (" + std::u16string(columns) + u")");
}

CStagingTable::~CStagingTable() {
  if (filling_) Run(u"rollback");
  if (ready_) Run(u"drop table if exists " + qualified_);
}

bool CStagingTable::Run(const std::u16string& sql) {
  db::PreparedStatement statement(connection_.Object(), sql);
  return statement.Run();
}

bool CStagingTable::BeginFilling() {
  // Deferred: a transaction takes the main database's lock only when it writes there.
  filling_ = ready_ && Run(u"begin");
  return filling_;
}

bool CStagingTable::EndFilling() {
  if (!filling_) return false;
  // Cleared before the commit, so a failed commit that is then rolled back leaves nothing for the
  // destructor to roll back again.
  filling_ = false;
  if (Run(u"commit")) return true;
  Run(u"rollback");
  return false;
}

}  // namespace zr::records
