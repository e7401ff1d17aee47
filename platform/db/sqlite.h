// The SQLCipher header with its key functions declared, for the files of this stand-in.
#pragma once

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace zr::db {

struct StatementDeleter {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
/// One prepared statement, finalised when it goes.
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

/// Prepares one statement; null when it does not prepare (sqlite3_errmsg says why).
inline Statement Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Statement(raw);
}

/// Prepares exactly one statement: null, with `error` set, when it does not prepare, holds none, or
/// is followed by anything but blanks and semicolons (so a second statement never runs).
inline Statement PrepareOne(sqlite3* db, std::string_view sql, std::string& error) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  Statement statement(raw);
  if (prepared != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return nullptr;
  }
  if (!statement) {
    error = "no statement";
    return nullptr;
  }
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    error = "more than one statement";
    return nullptr;
  }
  return statement;
}

}  // namespace zr::db
