/*
 * Runs a statement once in Open and keeps all of its rows in memory. fields_ describes the
 * columns; rows_ holds one Row per result row, pointing at the start of its cells in the flat
 * cells_ array; texts and byte arrays live in the runs_ arena, and a cell refers to them by a
 * block and an offset packed into its bits. Navigation moves position_ over rows_ and skips rows
 * marked deleted. When every column comes from one table of the main database, each row also
 * carries its rowid. Edits gather in edit_ until Update writes them with INSERT or UPDATE by rowid
 * and reads the row back into new cells.
 */
#include "platform/db/recordset.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/db/connection.h"
#include "platform/db/record_binding.h"
#include "platform/db/sql_lexer.h"
#include "platform/db/sqlite.h"
#include "platform/system/text_codec.h"

namespace zr::db {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  // std::toupper changes only ASCII letters in the C locale. The cast to unsigned char keeps bytes
  // above 0x7F from being passed as negative values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

using sql::QuoteName;

bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// An integer of the field's type, or its natural type when out of the type's range.
std::optional<Variant> TypedInteger(std::uint16_t type, std::int64_t v) {
  // Example: 300 for a kVtUi1 field gives nothing, so StoreColumn falls back to the natural kVtI4
  // and Coerce refuses the write. Any non-zero value is true for kVtBool.
  switch (type) {
    case kVtBool:
      return Variant::Bool(v != 0);
    case kVtUi1:
      if (v >= 0 && v <= 255) return Variant::Ui1(static_cast<std::uint8_t>(v));
      return std::nullopt;
    case kVtI2:
      if (v >= -32768 && v <= 32767) return Variant::I2(static_cast<std::int16_t>(v));
      return std::nullopt;
    case kVtI8:
      return Variant::I8(v);
    default:
      // Every type not listed above, kVtI4 among them, keeps the value only when it fits in 32
      // bits.
      if (FitsInt32(v)) return Variant::I4(static_cast<std::int32_t>(v));
      return std::nullopt;
  }
}

// Where a text or byte array lies: its arena block and the offset in it.
std::int64_t ArenaBits(std::uint32_t block, std::size_t offset) {
  // The block goes in the high 32 bits and the offset in the low 32; for example, block 2 and
  // offset 16 pack to 0x0000000200000010.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(block) << 32) | static_cast<std::uint32_t>(offset));
}
std::uint32_t ArenaBlock(std::int64_t bits) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(bits) >> 32); }
std::uint32_t ArenaOffset(std::int64_t bits) { return static_cast<std::uint32_t>(bits); }

// A cell of a floating type.
double RealOf(std::int64_t bits) { return std::bit_cast<double>(bits); }
// A floating cell stores the double's bit pattern in the same 64-bit slot that integers use, so a
// Cell needs only one value member.
std::int64_t BitsOf(double value) { return std::bit_cast<std::int64_t>(value); }

// The value converted to the field's type, as the provider does on a write; nothing when it does
// not convert.
std::optional<Variant> Coerce(const Variant& v, std::uint16_t type) {
  // Empty and null become Null for every field type, so any field can be cleared.
  if (v.IsEmptyOrNull()) return Variant::Null();
  if (type == kVtByteArray) {
    // A byte field takes only a byte array; text is never turned into bytes.
    if (v.IsByteArray()) return v;
    return std::nullopt;
  }
  if (type == kVtBstr) {
    if (auto text = ConvertToText(v)) return Variant::Text(std::move(*text));
    return std::nullopt;
  }
  if (type == kVtDate) {
    if (v.Type() == kVtDate) return v;
    // Text must parse as a date. A number must fall within the range PartsFromOleDate accepts, so
    // an out-of-range serial is refused rather than stored.
    if (v.IsText()) {
      auto parts = ParseDateText(text::Utf16ToUtf8(v.Text()));
      if (!parts) return std::nullopt;
      return Variant::Date(*OleDateFromParts(*parts));
    }
    auto number = ConvertToNumber(v);
    if (!number || !PartsFromOleDate(*number)) return std::nullopt;
    return Variant::Date(*number);
  }
  if (IsIntegerType(type)) {
    std::int64_t n;
    // An integer variant keeps its exact value. Any other value is converted and rounded, and the
    // ±9.2e18 bound keeps it inside the int64 range (about ±9.22e18), so the cast cannot overflow.
    // TypedInteger then narrows the value to the field's type.
    if (IsIntegerType(v.Type())) {
      n = v.Integer();
    } else {
      auto number = ConvertToNumber(v);
      if (!number) return std::nullopt;
      const double rounded = std::nearbyint(*number);  // to even, as the variant conversion does
      if (rounded < -9.2e18 || rounded > 9.2e18) return std::nullopt;
      n = static_cast<std::int64_t>(rounded);
    }
    return TypedInteger(type, n);
  }
  if (IsRealType(type)) {
    auto number = ConvertToNumber(v);
    if (!number) return std::nullopt;
    switch (type) {
      case kVtR4: return Variant::R4(static_cast<float>(*number));
      case kVtDecimal: return Variant::Decimal(*number);
      case kVtCy:
        // Currency is stored as the value times 10000. The 9.2e14 bound keeps that product within
        // int64; for example, 12.34567 becomes llround(123456.7) = 123457.
        if (std::fabs(*number) > 9.2e14) return std::nullopt;
        return Variant::Currency(std::llround(*number * 10000.0));
      default: return Variant::R8(*number);
    }
  }
  return std::nullopt;
}

bool BindValue(sqlite3_stmt* stmt, int index, const Variant& v) {
  const std::uint16_t t = v.Type();
  // Each variant is bound as the matching SQLite storage class: integers as int64, currency
  // divided back by 10000 into a double (123457 binds 12.3457), reals as doubles, dates as the
  // text of FormatDateText, and text as UTF-8. Any other variant type returns false, which
  // PrepareWrite reports as a value that cannot be stored.
  if (v.IsEmptyOrNull()) return sqlite3_bind_null(stmt, index) == SQLITE_OK;
  if (IsIntegerType(t)) return sqlite3_bind_int64(stmt, index, v.Integer()) == SQLITE_OK;
  if (t == kVtCy) return sqlite3_bind_double(stmt, index, static_cast<double>(v.Integer()) / 10000.0) == SQLITE_OK;
  if (IsRealType(t)) return sqlite3_bind_double(stmt, index, v.Real()) == SQLITE_OK;
  if (t == kVtDate) {
    auto parts = PartsFromOleDate(v.Real());
    // A date serial that does not split into parts binds NULL instead of failing.
    if (!parts) return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    const std::string text = FormatDateText(*parts);
    return sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  }
  if (v.IsText()) {
    const std::string text = text::Utf16ToUtf8(v.Text());
    return sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  }
  if (v.IsByteArray()) {
    const auto& bytes = v.Bytes();
    // An empty array binds a zero-length blob, not NULL, so an empty value stays distinct from a
    // missing one.
    if (bytes.empty()) return sqlite3_bind_zeroblob(stmt, index, 0) == SQLITE_OK;
    return sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  }
  return false;
}

// "select ..." with "rowid," put in front of its columns, when the statement is a plain select
// whose rows each stand for one row of a table; empty otherwise.
std::string WithRowid(const std::string& sql) {
  const auto tokens = sql::Tokenize(sql);
  std::size_t first = 0;
  while (first < tokens.size() && sql::IsBlank(tokens[first])) ++first;
  if (first == tokens.size() || !sql::IsWord(tokens[first], "SELECT")) return {};
  // Only keywords at parenthesis depth 0 are checked. A DISTINCT or GROUP inside a subquery
  // therefore does not stop the rowid from being added, but one in the outer statement does,
  // because its rows may each merge several table rows.
  int depth = 0;
  for (std::size_t i = first + 1; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    if (t.kind == sql::TokenKind::kPunct && t.text == "(") ++depth;
    if (t.kind == sql::TokenKind::kPunct && t.text == ")") --depth;
    if (depth != 0) continue;
    for (const char* word : {"DISTINCT", "GROUP", "UNION", "INTERSECT", "EXCEPT", "VALUES", "WINDOW"}) {
      if (sql::IsWord(t, word)) return {};
    }
  }
  // after is the byte offset just past the SELECT keyword, worked out from the token's view into
  // sql. For example, "select a from t" becomes "select rowid, a from t".
  const std::size_t after = static_cast<std::size_t>(tokens[first].text.data() + tokens[first].text.size() - sql.data());
  return sql.substr(0, after) + " rowid," + sql.substr(after);
}

// True when nothing but blanks, comments and semicolons follows the statement.
bool OnlyBlankAfter(std::string_view rest) {
  // Open uses this to refuse text such as "select 1; select 2".
  for (const auto& t : sql::Tokenize(rest)) {
    if (sql::IsBlank(t) || (t.kind == sql::TokenKind::kPunct && t.text == ";")) continue;
    return false;
  }
  return true;
}

bool FixedSize(std::uint16_t type) { return IsIntegerType(type) || IsRealType(type) || type == kVtDate; }

}  // namespace

// Substrings are tested in a fixed order, and the first group that matches wins. "VARCHAR" is text
// through CHAR, "DATETIME" is a date, and "BIGINT" is caught before the plain INT test. Only the
// exact word "REAL" is a 4-byte float; a longer name containing REAL is an 8-byte float. An
// unknown non-empty declaration is text. No declaration at all gives kVtEmpty, which Open later
// replaces from the column's first value.
std::uint16_t FieldTypeFromDeclared(std::string_view declared) {
  const std::string d = Upper(declared);
  auto has = [&](const char* word) { return d.find(word) != std::string::npos; };
  if (d.empty()) return kVtEmpty;
  if (has("BLOB") || has("BINARY") || has("IMAGE") || has("OLEOBJECT") || has("GENERAL")) return kVtByteArray;
  if (has("CHAR") || has("TEXT") || has("CLOB") || has("MEMO") || has("STRING")) return kVtBstr;
  if (has("BIT") || has("BOOL") || has("YESNO")) return kVtBool;
  if (has("DATE") || has("TIME")) return kVtDate;
  if (has("CURRENCY") || has("MONEY")) return kVtCy;
  if (has("DECIMAL") || has("NUMERIC")) return kVtDecimal;
  if (has("TINYINT") || has("BYTE")) return kVtUi1;
  if (has("SMALLINT") || has("SHORT") || has("INT2")) return kVtI2;
  if (has("BIGINT") || has("INT8")) return kVtI8;
  if (has("INT") || has("COUNTER") || has("LONG")) return kVtI4;
  if (d == "REAL" || has("SINGLE") || has("FLOAT4")) return kVtR4;
  if (has("FLOA") || has("DOUB") || has("REAL")) return kVtR8;
  return kVtBstr;
}

bool Recordset::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

bool Recordset::Open(const Connection& connection, std::u16string_view source, int command_type,
                     int cursor_type, int lock_type) {
  // Close runs first, so a failed Open leaves the recordset closed even after an earlier
  // successful Open.
  Close();
  auto db = connection.Shared().lock();
  if (!db) return Fail("the connection is not open");
  if (source.empty()) return Fail("no statement");
  const std::string text = text::Utf16ToUtf8(source);
  // SQLite stops reading statement text at a NUL, so anything after one would be ignored without
  // notice; refusing it keeps the statement exactly as given.
  if (text.find('\0') != std::string::npos) return Fail("a NUL character in the statement");
  const bool table_open = command_type == kCmdTable || command_type == kCmdTableDirect;
  std::string name = text;
  // For a table open, the brackets are taken off before QuoteName quotes the name again, so
  // "[Order Items]" becomes the name Order Items. The text "[]" is left as it is.
  if (table_open && name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  cursor_type_ = cursor_type;
  database_ = db;
  error_.clear();
  sqlite3* handle = db->Handle();

  const std::string plain_sql = table_open ? "SELECT * FROM " + QuoteName(name) : text;
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(handle, plain_sql.c_str(), static_cast<int>(plain_sql.size()), &raw, &tail);
  Statement plain(raw);
  if (rc != SQLITE_OK) return Fail(sqlite3_errmsg(handle));
  if (!plain) return Fail("no statement");
  // tail points just past the first statement, so any further statement in the text makes Open
  // fail.
  if (!OnlyBlankAfter(std::string_view(tail, plain_sql.data() + plain_sql.size() - tail))) {
    return Fail("more than one statement");
  }
  const int columns = sqlite3_column_count(plain.get());
  if (columns == 0) {
    // A statement without rows runs here and leaves the recordset closed.
    while ((rc = sqlite3_step(plain.get())) == SQLITE_ROW) {
    }
    // database_ is already set at this point, but open_ stays false, so the recordset counts as
    // closed.
    if (rc != SQLITE_DONE) return Fail(sqlite3_errmsg(handle));
    return true;
  }

  // Rows can be written back when they each stand for one row of one table.
  bool editable = (lock_type == kLockPessimistic || lock_type == kLockOptimistic ||
                   lock_type == kLockBatchOptimistic) && !db->ReadOnly();
  std::string table;
  // Every column must come straight from a table column of the main database (not an expression,
  // and not another attached database), and all columns must come from the same table, compared
  // without case. A join of two tables turns editing off.
  for (int i = 0; i < columns && editable; ++i) {
    const char* t = sqlite3_column_table_name(plain.get(), i);
    const char* origin = sqlite3_column_origin_name(plain.get(), i);
    const char* database = sqlite3_column_database_name(plain.get(), i);
    if (!t || !origin || !database || std::strcmp(database, "main") != 0) {
      editable = false;
    } else if (table.empty()) {
      table = t;
    } else if (!EqualNoCase(table, t)) {
      editable = false;
    }
  }
  Statement with_rowid;
  if (editable) {
    // The statement is prepared again with rowid first. It must have exactly one more column than
    // before, and column 0 must belong to the same table; otherwise, as also when WithRowid
    // refuses the statement, editing is turned off and the plain statement is used.
    const std::string rowid_sql = table_open ? "SELECT rowid, * FROM " + QuoteName(name) : WithRowid(plain_sql);
    if (!rowid_sql.empty()) with_rowid = Prepare(handle, rowid_sql);
    const char* t = with_rowid ? sqlite3_column_table_name(with_rowid.get(), 0) : nullptr;
    if (!with_rowid || sqlite3_column_count(with_rowid.get()) != columns + 1 || !t || !EqualNoCase(t, table)) {
      with_rowid.reset();
      editable = false;
    }
  }
  sqlite3_stmt* stmt = editable ? with_rowid.get() : plain.get();
  // offset 1 skips the rowid column when names, types and cells are read.
  const int offset = editable ? 1 : 0;

  fields_.clear();
  for (int i = 0; i < columns; ++i) {
    FieldInfo info;
    info.name = text::Utf8ToUtf16(sqlite3_column_name(stmt, i + offset));
    const char* declared = sqlite3_column_decltype(stmt, i + offset);
    info.type = FieldTypeFromDeclared(declared ? declared : "");
    const char* origin = sqlite3_column_origin_name(stmt, i + offset);
    const char* origin_table = sqlite3_column_table_name(stmt, i + offset);
    if (origin) info.column = origin;
    int not_null = 0, primary = 0, autoincrement = 0;
    if (origin && origin_table) {
      // If this call fails, the flags stay 0, so the field counts as nullable and not part of the
      // key.
      sqlite3_table_column_metadata(handle, "main", origin_table, origin, nullptr, nullptr, &not_null,
                                    &primary, &autoincrement);
    }
    if (!not_null) info.attributes |= kFldIsNullable | kFldMayBeNull;
    if (primary) info.attributes |= kFldKeyColumn;
    // Every field of an editable recordset is marked updatable; SetValue and AppendChunk refuse
    // fields without this bit.
    if (editable) info.attributes |= kFldUpdatable;
    if (info.type == kVtByteArray) info.attributes |= kFldLong;
    if (FixedSize(info.type)) info.attributes |= kFldFixed;
    fields_.push_back(std::move(info));
  }

  ClearRows();
  // Each Row records where its cells start in cells_. StoreRow appends exactly fields_.size()
  // cells, so cell i of row r is cells_[rows_[r].first + i].
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const Row row{offset ? sqlite3_column_int64(stmt, 0) : 0, cells_.size(), false};
    StoreRow(stmt, offset);
    rows_.push_back(row);
  }
  if (rc != SQLITE_DONE) {
    // A step failure partway through drops the rows already read, so nothing is left half-loaded.
    ClearRows();
    fields_.clear();
    return Fail(sqlite3_errmsg(handle));
  }
  // An expression column takes the type of its first value.
  for (int i = 0; i < columns; ++i) {
    // Example: "select count(*) from t" has no declared type, so its first integer value makes the
    // field kVtI4. A column whose values are all NULL, or one with no rows, becomes text.
    if (fields_[i].type != kVtEmpty) continue;
    fields_[i].type = kVtBstr;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      const Cell& cell = cells_[rows_[r].first + static_cast<std::size_t>(i)];
      if (cell.type != kVtNull) {
        fields_[i].type = cell.type;
        break;
      }
    }
  }
  open_ = true;
  editable_ = editable;
  table_ = table;
  position_ = 0;
  return true;
}

Recordset::Cell Recordset::StoreNatural(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: {
      const std::int64_t v = sqlite3_column_int64(stmt, col);
      // A value that fits in 32 bits is kVtI4; anything larger, such as 3000000000, is kVtI8.
      return Cell{FitsInt32(v) ? kVtI4 : kVtI8, 0, v};
    }
    case SQLITE_FLOAT:
      return Cell{kVtR8, 0, BitsOf(sqlite3_column_double(stmt, col))};
    case SQLITE_TEXT: {
      // Kept as stored; converted when the value is asked for.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
      // The cell's length is the count of UTF-8 bytes, not of characters.
      return StoreRun(kVtBstr, text, text ? size : 0);
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
      return StoreRun(kVtByteArray, data, data ? size : 0);
    }
    default:
      return Cell{kVtNull, 0, 0};
  }
}

Recordset::Cell Recordset::StoreRun(std::uint16_t type, const char* data, std::size_t size) {
  // The size goes in the cell's 32-bit length, and the arena place goes in its bits.
  const auto place = runs_.Append(data, size);
  return Cell{type, static_cast<std::uint32_t>(size), ArenaBits(place.block, place.offset)};
}

// The value in the field's type where its storage fits the type, else in its storage's type.
Recordset::Cell Recordset::StoreColumn(sqlite3_stmt* stmt, int col, std::uint16_t type) {
  // Examples: a SMALLINT column holding 70000 does not fit kVtI2, so it is stored as its natural
  // kVtI4. A DATE column holding text that ParseDateText cannot read keeps the text. A REAL field
  // whose storage is the integer 5 becomes 5.0.
  const int storage = sqlite3_column_type(stmt, col);
  if (storage == SQLITE_NULL) return Cell{kVtNull, 0, 0};
  if (IsIntegerType(type) && storage == SQLITE_INTEGER) {
    if (auto v = TypedInteger(type, sqlite3_column_int64(stmt, col))) return Cell{v->Type(), 0, v->Integer()};
  } else if (IsRealType(type) && (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
    const double d = sqlite3_column_double(stmt, col);
    switch (type) {
      case kVtR4: return Cell{kVtR4, 0, BitsOf(static_cast<float>(d))};
      case kVtDecimal: return Cell{kVtDecimal, 0, BitsOf(d)};
      // Currency is rounded to ten-thousandths and kept as an integer, the same form that Coerce
      // produces.
      case kVtCy: return Cell{kVtCy, 0, std::llround(d * 10000.0)};
      default: return Cell{kVtR8, 0, BitsOf(d)};
    }
  } else if (type == kVtDate && storage == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    if (auto parts = ParseDateText(std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))))) {
      if (auto date = OleDateFromParts(*parts)) return Cell{kVtDate, 0, BitsOf(*date)};
    }
  }
  return StoreNatural(stmt, col);
}

void Recordset::StoreRow(sqlite3_stmt* stmt, int first_column) {
  for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
    // Cells are appended in field order right after any cells stored earlier, which keeps the
    // cells_[first + i] layout.
    cells_.push_back(StoreColumn(stmt, i + first_column, fields_[i].type));
  }
}

const char* Recordset::Run(const Cell& cell) const {
  return runs_.At({ArenaBlock(cell.bits), ArenaOffset(cell.bits)});
}

Variant Recordset::CellValue(const Cell& cell) const {
  switch (cell.type) {
    case kVtNull: return Variant::Null();
    case kVtR4: return Variant::R4(static_cast<float>(RealOf(cell.bits)));
    case kVtR8: return Variant::R8(RealOf(cell.bits));
    case kVtDecimal: return Variant::Decimal(RealOf(cell.bits));
    case kVtDate: return Variant::Date(RealOf(cell.bits));
    // Texts are read out of the arena using the byte length kept in the cell.
    case kVtBstr: return Variant::Text(text::Utf8ToUtf16(std::string_view(Run(cell), cell.length)));
    case kVtByteArray: {
      const auto* begin = reinterpret_cast<const std::uint8_t*>(Run(cell));
      return Variant::Bytes(std::vector<std::uint8_t>(begin, begin + cell.length));
    }
    default: return Variant::Raw(cell.type, cell.bits);  // the integers, boolean and currency
  }
}

void Recordset::ClearRows() {
  // Released, not kept: a closed recordset holds no rows.
  rows_.clear();
  cells_.clear();
  runs_.clear();
}

void Recordset::Close() {
  // Pending edits are dropped, not written.
  EndEdit();
  open_ = false;
  editable_ = false;
  ClearRows();
  fields_.clear();
  table_.clear();
  position_ = 0;
  // The binding is detached, so a recordset opened again needs SetBinding once more.
  binding_ = nullptr;
  chunk_field_ = -1;
}

long Recordset::RecordCount() const {
  if (!open_) return -1;
  // Forward-only and dynamic cursors, and any negative cursor type, report -1. Otherwise the count
  // leaves out rows marked deleted.
  if (cursor_type_ == kOpenForwardOnly || cursor_type_ == kOpenDynamic || cursor_type_ < 0) return -1;
  long live = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) live += rows_[i].deleted ? 0 : 1;
  return live;
}

// EOF is any position at or past rows_.size(), which is where moves past the last live row put
// position_.
bool Recordset::IsEof() const { return !open_ || position_ >= static_cast<long>(rows_.size()); }

// BOF is also true when there are no live rows at all, because LiveIndex(0) then returns
// rows_.size().
bool Recordset::IsBof() const { return !open_ || position_ < 0 || LiveIndex(0) == static_cast<long>(rows_.size()); }

long Recordset::NextLive(long from) const {
  // A negative start is clamped to 0. The result is rows_.size() when no live row remains.
  long i = std::max(from, 0L);
  while (i < static_cast<long>(rows_.size()) && rows_[i].deleted) ++i;
  return i;
}

// Counts the live rows before index. For rows live, deleted, live, LiveOrdinal(2) is 1, and
// LiveOrdinal(rows_.size()) is the number of live rows.
long Recordset::LiveOrdinal(long index) const {
  long n = 0;
  for (long i = 0; i < index && i < static_cast<long>(rows_.size()); ++i) n += rows_[i].deleted ? 0 : 1;
  return n;
}

// Returns the index of the live row with this 0-based ordinal. For the same rows, LiveIndex(1) is
// 2, and an ordinal past the end gives rows_.size().
long Recordset::LiveIndex(long ordinal) const {
  for (long i = 0; i < static_cast<long>(rows_.size()); ++i) {
    if (rows_[i].deleted) continue;
    if (ordinal-- == 0) return i;
  }
  return static_cast<long>(rows_.size());
}

bool Recordset::CurrentRowReadable() const {
  if (!open_) return false;
  // During AddNew the pending row counts as readable even at EOF, so its values can be set and
  // read before Update.
  if (edit_mode_ == kEditAdd) return true;
  return position_ >= 0 && position_ < static_cast<long>(rows_.size()) && !rows_[position_].deleted;
}

// Every move first writes pending edits through Update. If that fails, the move stops with
// position_ unchanged, but the edits are gone, because Update always ends the edit.
bool Recordset::StorePending() { return edit_mode_ == kEditNone || Update(); }

void Recordset::AfterMove() {
  // A move restarts GetChunk reading and refills a bound record from the new row.
  chunk_field_ = -1;
  chunk_offset_ = 0;
  if (binding_) binding_->Fill(*this);
}

void Recordset::EndEdit() {
  edit_mode_ = kEditNone;
  edit_.clear();
  appended_.clear();
  chunk_field_ = -1;
}

bool Recordset::MoveFirst() {
  if (!open_) return Fail("the recordset is closed");
  if (!StorePending()) return false;
  const long first = LiveIndex(0);
  // With no live rows, MoveFirst fails and leaves position_ where it was.
  if (first == static_cast<long>(rows_.size())) return Fail("no rows");
  position_ = first;
  AfterMove();
  return true;
}

bool Recordset::MoveNext() {
  if (!open_) return Fail("the recordset is closed");
  if (!StorePending()) return false;
  if (position_ >= static_cast<long>(rows_.size())) return Fail("past the last row");
  // From BOF (-1), NextLive(0) gives the first live row; from the last live row, the result is
  // EOF.
  position_ = NextLive(position_ + 1);
  AfterMove();
  return true;
}

bool Recordset::Move(long count, int bookmark) {
  if (!open_) return Fail("the recordset is closed");
  if (!StorePending()) return false;
  // Move works in live ordinals: the start becomes an ordinal, count is added, and the target is
  // mapped back to an index. Example: with 5 live rows and the current row at ordinal 3, Move(4)
  // gives 7 >= 5 and lands on EOF, while Move(-5) gives -2 and lands on BOF (-1). Only a move that
  // goes further past EOF or BOF fails.
  const long size = static_cast<long>(rows_.size());
  const long live = LiveOrdinal(size);
  long start;
  switch (bookmark) {
    case kBookmarkFirst:
      start = 0;
      break;
    case kBookmarkLast:
      // With no live rows, the start is -1, so Move(0, kBookmarkLast) lands on BOF.
      start = live - 1;
      break;
    case kBookmarkCurrent:
      if (position_ >= size) {
        if (count > 0) return Fail("past the last row");
        start = live;
      } else if (position_ < 0) {
        if (count < 0) return Fail("before the first row");
        start = -1;
      } else {
        // From a deleted row the next row is one step away.
        start = LiveOrdinal(position_) - (rows_[position_].deleted && count > 0 ? 1 : 0);
      }
      break;
    default:
      return Fail("unknown bookmark");
  }
  const long target = start + count;
  position_ = target < 0 ? -1 : target >= live ? size : LiveIndex(target);
  AfterMove();
  return true;
}

long Recordset::AbsolutePosition() const {
  if (!open_) return kPosUnknown;
  if (position_ < 0) return kPosBof;
  if (position_ >= static_cast<long>(rows_.size())) return kPosEof;
  // A row deleted through this recordset has no position among the live rows.
  if (rows_[position_].deleted) return kPosUnknown;
  // The position is 1-based among live rows, so the second live row is 2 even when deleted rows
  // come before it.
  return LiveOrdinal(position_) + 1;
}

bool Recordset::SetAbsolutePosition(long position) {
  if (!open_) return Fail("the recordset is closed");
  if (!StorePending()) return false;
  // Valid positions run from 1 to the number of live rows.
  if (position < 1 || position > LiveOrdinal(static_cast<long>(rows_.size()))) return Fail("no such row");
  position_ = LiveIndex(position - 1);
  AfterMove();
  return true;
}

bool Recordset::AddNew() {
  if (!open_) return Fail("the recordset is closed");
  if (!editable_) return Fail("the rows cannot be changed");
  if (!StorePending()) return false;
  // The new row exists only in edit_ until Update inserts it; reading a field not set on it gives
  // Null.
  edit_mode_ = kEditAdd;
  chunk_field_ = -1;
  return true;
}

bool Recordset::Update() {
  if (!open_) return Fail("the recordset is closed");
  if (edit_mode_ == kEditNone) return true;
  auto db = database_.lock();
  bool ok = false;
  if (!db) {
    Fail("the connection is closed");
  } else {
    ok = edit_mode_ == kEditAdd ? WriteAdd(db->Handle()) : WriteEdit(db->Handle());
  }
  // EndEdit runs whether or not the write succeeded, so a failed Update loses the pending values.
  // AfterMove runs only on success, which refreshes a bound record from the row just read back.
  EndEdit();
  if (ok) AfterMove();
  return ok;
}

bool Recordset::CancelUpdate() {
  if (!open_) return Fail("the recordset is closed");
  EndEdit();
  return true;
}

Statement Recordset::PrepareWrite(sqlite3* db, const std::string& sql, const Row* row) {
  Statement stmt = Prepare(db, sql);
  if (!stmt) {
    Fail(sqlite3_errmsg(db));
    return nullptr;
  }
  int n = 1;
  // Parameters are bound by walking edit_ in the same order WriteAdd and WriteEdit used to list
  // the columns, so each ? gets its own column's value. A row's rowid binds last, to the final
  // WHERE rowid=?.
  for (const auto& [index, value] : edit_) {
    if (!BindValue(stmt.get(), n++, value)) {
      Fail("a value cannot be stored");
      return nullptr;
    }
  }
  if (row) sqlite3_bind_int64(stmt.get(), n, row->rowid);
  return stmt;
}

bool Recordset::WriteAdd(sqlite3* db) {
  std::string sql = "INSERT INTO " + QuoteName(table_);
  if (edit_.empty()) {
    // When no field was set, the table's defaults fill the new row.
    sql += " DEFAULT VALUES";
  } else {
    std::string names, marks;
    for (const auto& [index, value] : edit_) {
      names += (names.empty() ? "" : ",") + QuoteName(fields_[index].column);
      marks += marks.empty() ? "?" : ",?";
    }
    sql += " (" + names + ") VALUES (" + marks + ")";
  }
  Statement stmt = PrepareWrite(db, sql, nullptr);
  if (!stmt) return false;
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) return Fail(sqlite3_errmsg(db));
  // first is filled in by Reread; the rowid comes from the insert just made on this handle.
  Row row{sqlite3_last_insert_rowid(db), 0, false};
  if (!Reread(db, row)) return false;
  rows_.push_back(row);
  // The new row is always placed last in rows_, whatever order the query had, and becomes the
  // current row.
  position_ = static_cast<long>(rows_.size()) - 1;
  return true;
}

bool Recordset::WriteEdit(sqlite3* db) {
  if (!CurrentRowReadable()) return Fail("no current row");
  Row& row = rows_[position_];
  // An edit with no changed fields succeeds without touching the table.
  if (edit_.empty()) return true;
  std::string sets;
  for (const auto& [index, value] : edit_) sets += (sets.empty() ? "" : ",") + QuoteName(fields_[index].column) + "=?";
  Statement stmt = PrepareWrite(db, "UPDATE " + QuoteName(table_) + " SET " + sets + " WHERE rowid=?", &row);
  if (!stmt) return false;
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) return Fail(sqlite3_errmsg(db));
  // Anything other than one changed row means the row is no longer in the table under this rowid.
  if (sqlite3_changes(db) != 1) return Fail("the row no longer exists");
  return Reread(db, row);
}

// Reads back only the fields' source columns for the rowid, so the cached row shows what the table
// actually stored, such as defaults or converted values.
bool Recordset::Reread(sqlite3* db, Row& row) {
  std::string names;
  for (const auto& f : fields_) names += (names.empty() ? "" : ",") + QuoteName(f.column);
  Statement stmt = Prepare(db, "SELECT " + names + " FROM " + QuoteName(table_) + " WHERE rowid=?");
  if (!stmt) return Fail(sqlite3_errmsg(db));
  sqlite3_bind_int64(stmt.get(), 1, row.rowid);
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return Fail("the stored row cannot be read back");
  // The row's new cells go at the end; its former ones stay unused until the rows are dropped.
  row.first = cells_.size();
  StoreRow(stmt.get(), 0);
  return true;
}

bool Recordset::Delete(int affect) {
  if (!open_) return Fail("the recordset is closed");
  if (affect != kAffectCurrent) return Fail("only the current row can be deleted");
  if (!editable_) return Fail("the rows cannot be changed");
  if (edit_mode_ == kEditAdd) {  // the new row never reached the table
    EndEdit();
    return true;
  }
  if (!CurrentRowReadable()) return Fail("no current row");
  EndEdit();
  auto db = database_.lock();
  if (!db) return Fail("the connection is closed");
  sqlite3* handle = db->Handle();
  Statement stmt = Prepare(handle, "DELETE FROM " + QuoteName(table_) + " WHERE rowid=?");
  if (!stmt) return Fail(sqlite3_errmsg(handle));
  sqlite3_bind_int64(stmt.get(), 1, rows_[position_].rowid);
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) return Fail(sqlite3_errmsg(handle));
  if (sqlite3_changes(handle) != 1) return Fail("the row no longer exists");
  // The row stays in rows_, marked deleted, and position_ stays on it; moves skip it from now on,
  // and RecordCount leaves it out.
  rows_[position_].deleted = true;
  return true;
}

// Only ASCII letters are compared without case, and the first of any duplicate names wins. "ID"
// finds "id", but "Ä" does not find "ä".
int Recordset::FindField(std::u16string_view name) const {
  for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
    const std::u16string& f = fields_[i].name;
    if (f.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < f.size() && same; ++k) {
      char16_t a = f[k], b = name[k];
      if (a < 0x80) a = static_cast<char16_t>(std::tolower(a));
      if (b < 0x80) b = static_cast<char16_t>(std::tolower(b));
      same = a == b;
    }
    if (same) return i;
  }
  return -1;
}

const FieldInfo* Recordset::Info(int index) const {
  if (!open_ || index < 0 || index >= static_cast<int>(fields_.size())) return nullptr;
  return &fields_[index];
}

std::optional<Variant> Recordset::PeekValue(int index) const {
  if (!Info(index) || !CurrentRowReadable()) return std::nullopt;
  // A pending edited value is returned before the stored cell, so reads during an edit show the
  // new value.
  if (auto it = edit_.find(index); it != edit_.end()) return it->second;
  if (edit_mode_ == kEditAdd) return Variant::Null();
  return CellValue(cells_[rows_[position_].first + static_cast<std::size_t>(index)]);
}

std::optional<Variant> Recordset::Value(int index) {
  // Reading any other field ends a GetChunk sequence, so the next GetChunk starts again from byte
  // 0.
  if (index != chunk_field_) chunk_field_ = -1;
  return PeekValue(index);
}

bool Recordset::SetValue(int index, const Variant& value) {
  const FieldInfo* info = Info(index);
  if (!info) return Fail("no such field");
  if (!(info->attributes & kFldUpdatable)) return Fail("the field cannot be changed");
  if (!CurrentRowReadable()) return Fail("no current row");
  // Examples: the text "12" for a kVtI2 field becomes 12, while "abc" for a date field does not
  // convert and the call fails with nothing changed.
  auto converted = Coerce(value, info->type);
  if (!converted) return Fail("the value does not convert to the field's type");
  // The first SetValue starts an edit by itself; the next move or Update writes it.
  if (edit_mode_ == kEditNone) edit_mode_ = kEditInProgress;
  edit_[index] = std::move(*converted);
  // A value set here replaces what AppendChunk gathered, so a later AppendChunk starts afresh.
  appended_.erase(index);
  chunk_field_ = -1;
  return true;
}

long Recordset::ActualSize(int index) const {
  auto v = PeekValue(index);
  if (!v) return -1;
  switch (v->Type()) {
    case kVtEmpty: case kVtNull: return 0;
    case kVtI1: case kVtUi1: return 1;
    case kVtI2: case kVtUi2: case kVtBool: return 2;
    case kVtI4: case kVtUi4: case kVtInt: case kVtUint: case kVtR4: return 4;
    case kVtDecimal: return 16;
    case kVtI8: case kVtUi8: case kVtR8: case kVtCy: case kVtDate: return 8;
    default: break;
  }
  // Text counts 2 bytes per UTF-16 unit, so "abc" gives 6; byte arrays give their length.
  if (v->IsText()) return static_cast<long>(v->Text().size() * 2);
  return static_cast<long>(v->Bytes().size());
}

std::optional<Variant> Recordset::GetChunk(int index, long length) {
  const FieldInfo* info = Info(index);
  if (!info || !(info->attributes & kFldLong) || length < 0) return std::nullopt;
  auto v = PeekValue(index);
  if (!v) return std::nullopt;
  if (v->IsNull()) return Variant::Null();
  if (!v->IsByteArray()) return std::nullopt;
  // The offset is kept for one field at a time. Example: for 10 bytes, GetChunk(4) three times
  // gives 4, 4 and 2 bytes, and the next call gives Null; a length of 0 gives an empty array.
  if (chunk_field_ != index) {
    chunk_field_ = index;
    chunk_offset_ = 0;
  }
  const auto& bytes = v->Bytes();
  const std::size_t n = std::min(static_cast<std::size_t>(length), bytes.size() - chunk_offset_);
  if (n == 0 && length > 0) return Variant::Null();  // all read
  std::vector<std::uint8_t> part(bytes.begin() + static_cast<long>(chunk_offset_),
                                 bytes.begin() + static_cast<long>(chunk_offset_ + n));
  chunk_offset_ += n;
  return Variant::Bytes(std::move(part));
}

bool Recordset::AppendChunk(int index, const Variant& bytes) {
  const FieldInfo* info = Info(index);
  if (!info) return Fail("no such field");
  if (!(info->attributes & kFldLong) || !(info->attributes & kFldUpdatable)) return Fail("not a long field that can be changed");
  if (!bytes.IsByteArray()) return Fail("a chunk must be a byte array");
  if (!CurrentRowReadable()) return Fail("no current row");
  if (edit_mode_ == kEditNone) edit_mode_ = kEditInProgress;
  // The first chunk after the edit starts replaces the field's value, and later chunks are joined
  // on; "ab" then "cd" store "abcd".
  if (appended_.insert(index).second) {
    edit_[index] = bytes;
  } else {
    std::vector<std::uint8_t> joined = edit_[index].Bytes();
    joined.insert(joined.end(), bytes.Bytes().begin(), bytes.Bytes().end());
    edit_[index] = Variant::Bytes(std::move(joined));
  }
  chunk_field_ = -1;
  return true;
}

void Recordset::SetBinding(const RecordBinding* binding) {
  binding_ = binding;
  // The binding is not owned and must stay valid while it is set. A null pointer detaches it; a
  // non-null one is filled at once when the recordset is open.
  if (binding_ && open_) binding_->Fill(*this);
}

}  // namespace zr::db
