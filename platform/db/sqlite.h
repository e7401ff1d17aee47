// The SQLCipher header with its key functions declared, for the files of this stand-in.
#pragma once

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlite3.h>

#include <memory>

namespace zr::db {

struct StatementDeleter {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
/// One prepared statement, finalised when it goes.
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

}  // namespace zr::db
