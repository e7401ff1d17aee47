// A connection to one database: a SQLCipher file opened with its password, or an in-memory
// database (the workbook stand-in fills one). Recordsets opened on it run one statement each.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

struct sqlite3;

namespace zr::db {

class Recordset;

/// The open database handle. A connection owns it; recordsets hold it weakly, so a closed
/// connection makes their edits fail instead of touching a closed handle.
class Database {
 public:
  explicit Database(sqlite3* handle) : handle_(handle) {}
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* Handle() const { return handle_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on; }
  /// Makes a statement that meets another connection's lock try again every millisecond for
  /// up to `milliseconds`.
  void SetBusyTimeout(int milliseconds);
  int BusyTimeout() const { return busy_timeout_ms_; }

 private:
  static int WaitWhileBusy(void* database, int attempt);

  sqlite3* handle_;
  bool read_only_ = false;
  int busy_timeout_ms_ = 0;
  std::chrono::steady_clock::time_point busy_since_;
};

/// Why a database file did not open.
enum class OpenFailure {
  kNone,
  kCannotOpen,     // missing, unreadable, or its journal cannot be opened
  kWrongPassword,  // it opened, but its first page does not read with the key (or it is no database)
};

/// Schema kinds the connection can list (ADO schema numbers).
enum SchemaKind : int { kSchemaTables = 20 };

class Connection {
 public:
  /// How long a statement waits for the other program's lock on the file.
  static constexpr int kBusyTimeoutMs = 5000;

  Connection() = default;
  ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Creates a new, empty database file keyed with `password` (no key when empty). False when
  /// the file exists already or cannot be made.
  static bool CreateFile(const std::filesystem::path& file, std::string_view password);

  /// Opens an existing database file keyed with `password`, the key's bytes exactly as
  /// CreateFile was given them. The key is only checked by reading, so a probe statement runs
  /// here: a wrong password, a file that is not a database or a missing file give false, and
  /// LastFailure() tells the first from the others. A file that is read-only (no write
  /// permission bit, or not writable by this process) opens read-only and stays as it is;
  /// any other is put in WAL mode so the player and the administration program can share it.
  bool OpenFile(const std::filesystem::path& file, std::string_view password);
  /// Opens a new, empty in-memory database.
  bool OpenMemory();
  /// Refuses every statement that would change the database from now on.
  void SetReadOnly();
  /// How long this connection's statements wait for another connection's lock from now on
  /// (kBusyTimeoutMs when opened).
  void SetBusyTimeout(int milliseconds);
  /// The wait set by SetBusyTimeout (0 when closed).
  int BusyTimeout() const { return database_ ? database_->BusyTimeout() : 0; }
  /// Whether the last statement that failed on this connection failed because another
  /// connection held the lock for longer than the busy timeout.
  bool LastFailureBusy() const;
  void Close();
  bool IsOpen() const { return database_ != nullptr; }

  /// The handle, for the stand-ins that fill a database (null when closed).
  sqlite3* Handle() const { return database_ ? database_->Handle() : nullptr; }
  std::weak_ptr<Database> Shared() const { return database_; }

  /// The provider's rows for a schema kind (tables: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,
  /// TABLE_TYPE, ... in name order), or null for a closed connection or an unknown kind.
  std::shared_ptr<Recordset> OpenSchema(int kind) const;

  /// The last failure in words, for logs and messages (never holding the password).
  const std::string& LastError() const { return error_; }
  /// What made the last OpenFile fail.
  OpenFailure LastFailure() const { return failure_; }
  /// Why the statement that just failed could not store its change, when the cause lies in the
  /// storage: a full disk (std::errc::no_space_on_device), the system error of a failed write
  /// or open, a read-only file. Empty for a change the database refused (a constraint) and on
  /// a closed connection. Valid only right after the failure, before the next statement.
  std::error_code LastStorageError() const;

 private:
  bool Adopt(sqlite3* handle);
  bool Fail(OpenFailure failure, std::string message);

  std::shared_ptr<Database> database_;
  std::string error_;
  OpenFailure failure_ = OpenFailure::kNone;
};

/// The key=value pairs of a connection string, keys in lower case. Values may be quoted with
/// '"' or '\'' (the quote doubled inside) or enclosed in braces; blanks around keys and values
/// are dropped.
std::map<std::string, std::u16string> ParseConnectionString(std::u16string_view text);

/// A connection-string value written so that ParseConnectionString reads it back unchanged:
/// as it is when that is safe, else double-quoted with inner double quotes doubled.
std::u16string ConnectionStringValue(std::u16string_view value);

/// A database password's bytes as connection-string text, so that PasswordBytes gives them back
/// exactly (the file-name mapping of text_codec.h: UTF-8 as its characters, other bytes as
/// characters of their own).
std::u16string PasswordText(std::string_view bytes);
/// The key bytes of a connection string's password: the mapping above read back, other text in
/// UTF-8.
std::string PasswordBytes(std::u16string_view text);

/// The collation of names in sorted queries ("order by Name collate PINYIN"): Chinese in pinyin
/// order, the order of the lists' header clicks (text_collation.h).
inline constexpr char kPinyinCollation[] = "PINYIN";

/// An aggregate of any number of values per row: an integer that changes when any value of any
/// row changes, and that is the sum of its parts' (rows fingerprinted in pieces add up to the
/// whole). For telling whether a table is as it was when it was read.
inline constexpr char kFingerprintFunction[] = "zr_fingerprint";

/// Registers the functions the programs' SQL expects beside SQLite's own (Now(), kFingerprintFunction) and the
/// collation kPinyinCollation.
void RegisterSqlFunctions(sqlite3* handle);

}  // namespace zr::db
