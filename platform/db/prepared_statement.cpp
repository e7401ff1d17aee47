/*
 * Wraps one prepared SQLite statement and holds the Database through a shared pointer taken from
 * the connection, so the statement is always finalised before the handle can be released. Bound
 * text is turned from UTF-16 into UTF-8 and read text is turned back. Every method does nothing,
 * or returns a neutral value, when preparation failed. Run and Next step the statement and reset
 * it once it completes; a reset keeps the bound values, so a caller can rebind only the parameters
 * that change and run the statement again.
 */
#include "platform/db/prepared_statement.h"

#include "platform/db/connection.h"
#include "platform/db/sqlite.h"
#include "platform/system/text_codec.h"

namespace zr::db {

void PreparedStatement::Finalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

PreparedStatement::PreparedStatement(const Connection* connection, std::u16string_view sql)
    : database_(connection ? connection->Shared().lock() : nullptr) {
  if (!database_) {
    error_ = "the connection is closed";
    return;
  }
  statement_.reset(PrepareOne(database_->Handle(), text::Utf16ToUtf8(sql), error_).release());
}

PreparedStatement::~PreparedStatement() = default;

void PreparedStatement::BindText(int parameter, std::u16string_view text) {
  if (!statement_) return;
  const std::string utf8 = text::Utf16ToUtf8(text);
  // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, which is needed because utf8 is
  // a local string destroyed when this function returns.
  sqlite3_bind_text(statement_.get(), parameter, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void PreparedStatement::BindTextOrNull(int parameter, std::u16string_view text) {
  // The empty string and NULL are therefore stored the same way, and a later read cannot tell them
  // apart.
  text.empty() ? BindNull(parameter) : BindText(parameter, text);
}

void PreparedStatement::BindInteger(int parameter, std::int64_t value) {
  if (statement_) sqlite3_bind_int64(statement_.get(), parameter, value);
}

void PreparedStatement::BindNull(int parameter) {
  if (statement_) sqlite3_bind_null(statement_.get(), parameter);
}

bool PreparedStatement::Fail() {
  failed_ = true;
  error_ = sqlite3_errmsg(database_->Handle());
  // The reset repeats the step's error code; the connection keeps it for LastStorageError.
  sqlite3_reset(statement_.get());
  return false;
}

bool PreparedStatement::Run() {
  failed_ = false;
  // A statement that never prepared also reports Failed(), so a caller can check Failed() alone
  // after any Run or Next.
  if (!statement_) return failed_ = true, false;
  int rc = sqlite3_step(statement_.get());
  while (rc == SQLITE_ROW) rc = sqlite3_step(statement_.get());
  if (rc != SQLITE_DONE) return Fail();
  sqlite3_reset(statement_.get());
  return true;
}

bool PreparedStatement::Next() {
  failed_ = false;
  if (!statement_) return failed_ = true, false;
  const int rc = sqlite3_step(statement_.get());
  // The row stays current until the next Next or Reset; Integer, Text and IsNull read from it.
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) return Fail();
  sqlite3_reset(statement_.get());
  return false;
}

void PreparedStatement::Reset() {
  if (statement_) sqlite3_reset(statement_.get());
}

bool PreparedStatement::IsNull(int column) const {
  // With no statement, every column reads as NULL, 0 or empty text.
  return !statement_ || sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::int64_t PreparedStatement::Integer(int column) const {
  return statement_ ? sqlite3_column_int64(statement_.get(), column) : 0;
}

std::u16string PreparedStatement::Text(int column) const {
  if (!statement_) return {};
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  // The byte count is taken after sqlite3_column_text, so it is the length of the UTF-8 form that
  // was just read.
  const int length = sqlite3_column_bytes(statement_.get(), column);
  return text ? text::Utf8ToUtf16({text, static_cast<std::size_t>(length)}) : std::u16string();
}

std::int64_t PreparedStatement::LastInsertRowid() const {
  return database_ ? sqlite3_last_insert_rowid(database_->Handle()) : 0;
}

int PreparedStatement::Changes() const { return database_ ? sqlite3_changes(database_->Handle()) : 0; }

}  // namespace zr::db
