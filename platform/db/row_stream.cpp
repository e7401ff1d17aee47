/*
 * Runs one statement and hands each result row to a callback. StreamRows prepares the SQL, refuses
 * trailing text other than blanks and semicolons, then passes the same StreamedRow, a view over
 * the statement, for every row. StreamedRow counts columns from 1, and its text is valid only
 * during that callback call.
 */
#include "platform/db/row_stream.h"

#include "platform/db/connection.h"
#include "platform/db/sqlite.h"
#include "platform/system/text_codec.h"

namespace zr::db {

int StreamedRow::ColumnCount() const { return sqlite3_column_count(stmt_); }

// Ordinal 1 reads column 0; 0 or anything past the count gives an empty view, as does NULL.
std::u16string_view StreamedRow::Text(int ordinal) const {
  if (ordinal < 1 || ordinal > ColumnCount()) return {};
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, ordinal - 1));
  if (!text) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes16(stmt_, ordinal - 1)) / sizeof(char16_t)};
}

std::int32_t StreamedRow::Integer(int ordinal) const {
  if (ordinal < 1 || ordinal > ColumnCount()) return 0;
  return sqlite3_column_int(stmt_, ordinal - 1);
}

bool StreamRows(const Connection& connection, std::u16string_view sql,
                const std::function<void(const StreamedRow&)>& row, std::string* error) {
  const auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  sqlite3* handle = connection.Handle();
  if (!handle) return fail("the connection is not open");
  const std::string text = text::Utf16ToUtf8(sql);
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int prepared = sqlite3_prepare_v2(handle, text.c_str(), static_cast<int>(text.size()), &raw, &tail);
  // Wrapped before any check so that every return below goes through its destructor.
  const Statement stmt(raw);
  if (prepared != SQLITE_OK) return fail(sqlite3_errmsg(handle));
  // SQL that is empty or only a comment prepares without error but yields no statement.
  if (!stmt) return fail("no statement");
  // A comment after the statement counts as more text and is refused.
  for (const char* rest = tail; rest && *rest; ++rest) {
    if (*rest != ' ' && *rest != '\t' && *rest != '\r' && *rest != '\n' && *rest != ';') {
      return fail("more than one statement");
    }
  }
  const StreamedRow current(stmt.get());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) row(current);
  if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(handle));
  return true;
}

}  // namespace zr::db
