// The rows of one statement read forward as they come, none of them kept: for a caller that
// reads a whole big table once into a compact copy of its own (the player's row cache, the
// administration lists), where a recordset's static snapshot would hold every column of every
// row beside the caller's copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/sqlite.h"
#include "platform/db/variant.h"

namespace zr::db {

class Connection;
class Database;

class RowReader {
 public:
  /// Prepares `sql` on `connection`; IsOpen() tells whether it prepared. Anything after the first
  /// statement but blanks and semicolons is refused, so a list's query can never run a second one.
  RowReader(const Connection& connection, std::u16string_view sql);
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  bool IsOpen() const { return statement_ != nullptr; }
  /// Index of the result column named `name` (ASCII letters match without case), -1 when none.
  int FindField(std::u16string_view name) const;
  /// Result columns of the statement (0 when it did not prepare).
  int ColumnCount() const;
  /// Steps to the next row: false at the end, or on a failure (LastError says which).
  bool Next();
  /// The current row's value of column `index` as text in UTF-8 (a number as SQLite writes it,
  /// empty for NULL); valid until the next step. Empty for a bad index.
  std::string_view Text(int index) const;
  /// The same as UTF-16, converted by SQLite in place: no copy for a caller that keeps UTF-16.
  /// Valid until the next step or until the column is read again in another form.
  std::u16string_view Text16(int index) const;
  /// The current row's value of column `index` as a 32-bit integer, converted as SQLite converts
  /// (text that does not begin with a number gives 0); 0 for NULL or a bad index.
  std::int32_t Integer(int index) const;
  /// The current row's value of column `index` in its stored type: I4 (I8 when it does not
  /// fit), R8, text, bytes or Null, as a recordset gives a value its column's type does not fit.
  Variant Value(int index) const;
  /// Empty while nothing failed.
  const std::string& LastError() const { return error_; }

 private:
  bool Readable(int index) const;

  std::shared_ptr<Database> database_;  // kept open while the statement lives
  Statement statement_;
  bool row_ = false;
  std::string error_;
};

}  // namespace zr::db
