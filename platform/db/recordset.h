// A recordset: the rows of one statement held as a static snapshot, walked by position, with
// edits written back to the base table by rowid. Failures are results (false, nothing), never
// exceptions; LastError() says what went wrong.
//
// Field types come from the declared column types, the way a Jet column has one type:
//   BIT, BOOL, YESNO -> VT_BOOL (stored 0 / -1)     TINYINT, BYTE -> VT_UI1
//   SMALLINT, SHORT  -> VT_I2                        BIGINT, INT8 -> VT_I8
//   other *INT*, COUNTER, LONG -> VT_I4              REAL, SINGLE, FLOAT4 -> VT_R4
//   FLOAT, DOUBLE    -> VT_R8                        CURRENCY, MONEY -> VT_CY
//   DECIMAL, NUMERIC -> VT_DECIMAL                   DATE, TIME, DATETIME -> VT_DATE
//   BLOB, BINARY, IMAGE, OLEOBJECT -> byte array, a long field (attribute 0x80)
//   anything else    -> VT_BSTR
// Dates are stored as text "YYYY-MM-DD HH:MM:SS". A value whose storage does not fit its column
// (text in an integer column) arrives in its own type.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/block_store.h"
#include "platform/db/variant.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zr::db {

class Connection;
class Database;
class RecordBinding;
struct StatementDeleter;

// The ADO values the callers pass, by their numbers.
enum CommandType : int { kCmdText = 1, kCmdTable = 2, kCmdTableDirect = 512 };
enum CursorType : int { kOpenForwardOnly = 0, kOpenKeyset = 1, kOpenDynamic = 2, kOpenStatic = 3 };
enum LockType : int { kLockReadOnly = 1, kLockPessimistic = 2, kLockOptimistic = 3, kLockBatchOptimistic = 4 };
enum ObjectState : int { kStateClosed = 0, kStateOpen = 1 };
enum EditMode : int { kEditNone = 0, kEditInProgress = 1, kEditAdd = 2, kEditDelete = 4 };
enum AffectKind : int { kAffectCurrent = 1 };
enum BookmarkKind : int { kBookmarkCurrent = 0, kBookmarkFirst = 1, kBookmarkLast = 2 };
enum PositionKind : long { kPosUnknown = -1, kPosBof = -2, kPosEof = -3 };
enum FieldAttribute : std::int32_t {
  kFldUpdatable = 0x4,
  kFldFixed = 0x10,
  kFldIsNullable = 0x20,
  kFldMayBeNull = 0x40,
  kFldLong = 0x80,
  kFldKeyColumn = 0x8000,
};

struct FieldInfo {
  std::u16string name;   // the result column's name
  std::string column;    // the base table's column, empty for an expression
  std::uint16_t type = kVtBstr;
  std::int32_t attributes = 0;
};

class Recordset {
 public:
  Recordset() = default;
  ~Recordset() = default;
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  /// Runs `source` (SQL text, or a table name for kCmdTable/kCmdTableDirect) on `connection`.
  /// Exactly one statement: trailing text after it fails. A statement that returns rows leaves
  /// the recordset open on its first row; one that returns none (update, delete, create) leaves it
  /// closed. Rows are editable when the lock type is not read-only and every column comes from
  /// one table of a plain select (no DISTINCT, GROUP BY or compound select) or a table open.
  /// Forward-only and dynamic cursors report no record count (-1), as the provider does.
  bool Open(const Connection& connection, std::u16string_view source, int command_type,
            int cursor_type, int lock_type);
  /// Drops a pending edit and the rows.
  void Close();

  int State() const { return open_ ? kStateOpen : kStateClosed; }
  bool IsOpen() const { return open_; }
  int EditMode() const { return open_ ? edit_mode_ : kEditNone; }
  bool Editable() const { return open_ && editable_; }

  long RecordCount() const;
  int FieldCount() const { return open_ ? static_cast<int>(fields_.size()) : -1; }
  bool IsEof() const;
  bool IsBof() const;

  // Moves store a pending edit first (and fail when it cannot be stored).
  bool MoveFirst();
  bool MoveNext();
  /// Moves `count` rows from the bookmark (kBookmarkCurrent, kBookmarkFirst, kBookmarkLast).
  bool Move(long count, int bookmark);
  /// 1-based position of the current row; kPosBof/kPosEof at the ends, kPosUnknown when closed.
  long AbsolutePosition() const;
  bool SetAbsolutePosition(long position);

  bool AddNew();
  /// Stores the pending edit. On failure the edit is dropped and false returned.
  bool Update();
  bool CancelUpdate();
  /// Deletes the current row (kAffectCurrent only); it stays current, unreadable, until a move.
  bool Delete(int affect);

  /// Index of the field named `name` (ASCII letters match without case), -1 when none.
  int FindField(std::u16string_view name) const;
  const FieldInfo* Info(int index) const;
  /// The value of field `index` in the current row (the pending edit's value when edited);
  /// nothing at BOF/EOF, on a deleted row or for a bad index.
  std::optional<Variant> Value(int index);
  /// As Value, without ending a chunked read.
  std::optional<Variant> PeekValue(int index) const;
  /// Writes into the current row's pending edit, converted to the field's type; false when the
  /// field is not updatable, the value does not convert or there is no current row.
  bool SetValue(int index, const Variant& value);
  /// Stored length of the value in bytes (text counts two bytes a unit), -1 on failure.
  long ActualSize(int index) const;
  /// The next `length` bytes of a long field (a byte array; Null once all is read).
  std::optional<Variant> GetChunk(int index, long length);
  /// Makes the next GetChunk start at the beginning of the value.
  void RestartChunks() { chunk_field_ = -1; }
  /// Appends a byte array to a long field: the first append of an edit replaces the value.
  bool AppendChunk(int index, const Variant& bytes);

  /// Refreshes `binding` (which must outlive the binding) after every move; null unbinds. Close
  /// unbinds too.
  void SetBinding(const RecordBinding* binding);

  const std::string& LastError() const { return error_; }

 private:
  // One value of the snapshot, 16 bytes: numbers in place, text (UTF-8, as stored) and bytes as
  // a run of the recordset's arena, so that a row of many columns costs no allocation of its own.
  // Written whole before it is read, so it has no initialisers (its blocks are not zeroed).
  struct Cell {
    std::uint16_t type;
    std::uint32_t length;  // bytes of the text or byte array
    std::int64_t bits;     // the integer, the double's bits, or the arena block << 32 | offset
  };
  struct Row {
    std::int64_t rowid;
    std::size_t first;  // index of its first cell in cells_
    bool deleted;
  };

  bool Fail(std::string message);
  bool OpenStatement(sqlite3* db, const std::string& sql, bool table_open, int lock_type);
  /// Appends the cells of the statement's current row, columns [first_column, + fields).
  void StoreRow(sqlite3_stmt* stmt, int first_column);
  Cell StoreColumn(sqlite3_stmt* stmt, int col, std::uint16_t type);
  Cell StoreNatural(sqlite3_stmt* stmt, int col);
  /// A cell of `type` for `size` bytes copied into the arena.
  Cell StoreRun(std::uint16_t type, const char* data, std::size_t size);
  /// The first byte of a text or byte array cell's run.
  const char* Run(const Cell& cell) const;
  Variant CellValue(const Cell& cell) const;
  void ClearRows();
  bool CurrentRowReadable() const;
  long NextLive(long from) const;
  long LiveOrdinal(long index) const;  // 0-based among live rows
  long LiveIndex(long ordinal) const;  // index of the ordinal-th live row, or rows_.size()
  bool StorePending();
  // The statement with the pending values bound in order, then `row`'s rowid when given.
  std::unique_ptr<sqlite3_stmt, StatementDeleter> PrepareWrite(sqlite3* db, const std::string& sql, const Row* row);
  bool WriteAdd(sqlite3* db);
  bool WriteEdit(sqlite3* db);
  bool Reread(sqlite3* db, Row& row);
  void AfterMove();
  void EndEdit();

  bool open_ = false;
  bool editable_ = false;
  int cursor_type_ = kOpenStatic;
  std::weak_ptr<Database> database_;
  std::string table_;
  std::vector<FieldInfo> fields_;
  BlockStore<Row, 1024> rows_;
  BlockStore<Cell, 1024> cells_;
  RunArena<char, 65536> runs_;  // every text value (UTF-8) and byte array of the snapshot
  long position_ = 0;  // -1 before the first row, rows_.size() past the last
  int edit_mode_ = kEditNone;
  std::map<int, Variant> edit_;
  std::set<int> appended_;
  int chunk_field_ = -1;
  std::size_t chunk_offset_ = 0;
  const RecordBinding* binding_ = nullptr;
  std::string error_;
};

/// The declared column type's field type (see the table above); kVtEmpty when `declared` is empty.
std::uint16_t FieldTypeFromDeclared(std::string_view declared);

}  // namespace zr::db
