// One SQL statement prepared once and run many times with new values: the bulk writes of the
// imports and scans, which a recordset (one statement prepared per call) makes several times
// slower. Failures are results, never exceptions; LastError() says what went wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace zr::db {

class Connection;
class Database;

class PreparedStatement {
 public:
  /// Prepares `sql` (exactly one statement, parameters written "?") on `connection`; Ready()
  /// tells whether it prepared (never on a null or closed connection).
  PreparedStatement(const Connection* connection, std::u16string_view sql);
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  bool Ready() const { return statement_ != nullptr; }

  // Parameters are numbered from 1. A value stays bound until it is bound again.
  void BindText(int parameter, std::u16string_view text);
  /// An empty text as NULL, the way the programs store empty texts.
  void BindTextOrNull(int parameter, std::u16string_view text);
  void BindInteger(int parameter, std::int64_t value);
  void BindNull(int parameter);

  /// Runs a statement without rows to its end and makes it ready to run again; false when it
  /// failed (the connection's LastStorageError tells a full disk from a refused change).
  bool Run();
  /// Steps to the next row of a query: true while there is one; false at the end or on a failure
  /// (Failed() tells them apart). A query run to its end is ready to run again.
  bool Next();
  bool Failed() const { return failed_; }
  /// Makes a query that was not run to its end ready to run again.
  void Reset();

  // The current row's columns, numbered from 0.
  bool IsNull(int column) const;
  std::int64_t Integer(int column) const;
  std::u16string Text(int column) const;

  /// Rows the last Run changed.
  int Changes() const;
  /// The rowid of the row the connection's last successful insert added.
  std::int64_t LastInsertRowid() const;
  const std::string& LastError() const { return error_; }

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };

  bool Fail();

  std::shared_ptr<Database> database_;  // kept while the statement lives: it must be finalised first
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace zr::db
