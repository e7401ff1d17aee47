// The rows of one select handed over as the statement steps, with no snapshot kept: for a list
// that keeps its own compact copy of what it shows, where a snapshot of a million rows would
// double the memory and the time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace zr::db {

class Connection;

/// The current row of a streamed statement; valid only inside the callback that receives it.
class StreamedRow {
 public:
  explicit StreamedRow(sqlite3_stmt* stmt) : stmt_(stmt) {}

  /// Result columns of the statement.
  int ColumnCount() const;
  /// Column `ordinal` (1-based, as a binding counts) as UTF-16 text; empty for NULL or a column
  /// past the last. The view lasts until the statement steps or the same column is read again.
  std::u16string_view Text(int ordinal) const;
  /// Column `ordinal` as a 32-bit integer, converted as SQLite converts; 0 for NULL or a column
  /// past the last.
  std::int32_t Integer(int ordinal) const;

 private:
  sqlite3_stmt* stmt_;
};

/// Runs `sql` (exactly one statement) on `connection` and calls `row` for every result row in
/// order. False, with `error` set when given, when the statement does not prepare or fails
/// part-way; the rows handed before a failure were handed.
bool StreamRows(const Connection& connection, std::u16string_view sql,
                const std::function<void(const StreamedRow&)>& row, std::string* error = nullptr);

}  // namespace zr::db
