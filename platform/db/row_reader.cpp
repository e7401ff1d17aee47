/*
 * Reads one statement's rows forward. The constructor takes a shared hold on the connection's
 * database and prepares the SQL, and Next steps the statement. Accessors read the row Next stopped
 * on, and Readable makes them give empty, zero or Null when there is none. Once Next reaches the
 * end or fails, the statement is released, IsOpen turns false and the reader cannot restart.
 */
#include "platform/db/row_reader.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/db/connection.h"
#include "platform/system/text_codec.h"

namespace zr::db {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters are folded, so other UTF-8 bytes must match exactly; names of different byte
// length never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

// The lock keeps the database alive while the statement lives; when it is already gone nothing is
// prepared and IsOpen stays false.
RowReader::RowReader(const Connection& connection, std::u16string_view sql) : database_(connection.Shared().lock()) {
  if (!database_) {
    error_ = "the connection is closed";
    return;
  }
  statement_ = PrepareOne(database_->Handle(), text::Utf16ToUtf8(sql), error_);
}

int RowReader::ColumnCount() const { return statement_ ? sqlite3_column_count(statement_.get()) : 0; }

int RowReader::FindField(std::u16string_view name) const {
  if (!statement_) return -1;
  const std::string wanted = text::Utf16ToUtf8(name);
  const int columns = sqlite3_column_count(statement_.get());
  for (int i = 0; i < columns; ++i) {
    const char* column = sqlite3_column_name(statement_.get(), i);
    if (column && SameName(column, wanted)) return i;
  }
  return -1;
}

bool RowReader::Next() {
  // Cleared first so that after the end or a failure no accessor reads a stale row.
  row_ = false;
  if (!statement_) return false;
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return row_ = true;
  // A normal end (SQLITE_DONE) records no error.
  if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(database_->Handle());
  statement_.reset();  // at the end: the read transaction ends here, not when the reader goes
  return false;
}

bool RowReader::Readable(int index) const {
  return row_ && statement_ && index >= 0 && index < sqlite3_column_count(statement_.get());
}

std::string_view RowReader::Text(int index) const {
  if (!Readable(index)) return {};
  // The text is fetched before its length so the byte count measures the UTF-8 form just produced;
  // a NULL gives a null pointer and so an empty view.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), index));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), index));
  return text ? std::string_view(text, size) : std::string_view();
}

std::u16string_view RowReader::Text16(int index) const {
  if (!Readable(index)) return {};
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_.get(), index));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes16(statement_.get(), index)) / sizeof(char16_t);
  return text ? std::u16string_view(text, size) : std::u16string_view();
}

std::int32_t RowReader::Integer(int index) const {
  return Readable(index) ? sqlite3_column_int(statement_.get(), index) : 0;
}

Variant RowReader::Value(int index) const {
  if (!Readable(index)) return Variant::Null();
  sqlite3_stmt* stmt = statement_.get();
  switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER: {
      const std::int64_t v = sqlite3_column_int64(stmt, index);
      // Values in the 32-bit range come back as I4, larger ones as I8: 3000000000 exceeds
      // 2147483647 and gives I8.
      return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()
                 ? Variant::I4(static_cast<std::int32_t>(v))
                 : Variant::I8(v);
    }
    case SQLITE_FLOAT: return Variant::R8(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT: return Variant::Text(text::Utf8ToUtf16(Text(index)));
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, index));
      // An empty blob can come back as a null pointer, which still gives an empty byte array
      // rather than Null.
      return Variant::Bytes(data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>());
    }
    default: return Variant::Null();
  }
}

}  // namespace zr::db
