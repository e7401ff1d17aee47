#include "platform/excel/workbook.h"

#include <freexl.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/sql_lexer.h"
#include "platform/db/sqlite.h"
#include "platform/db/variant.h"

namespace zr::excel {
namespace {

struct WorkbookCloser {
  void operator()(const void* handle) const { freexl_close(handle); }
};
using WorkbookHandle = std::unique_ptr<const void, WorkbookCloser>;

enum class CellKind { kNull, kNumber, kDate, kText };

struct Cell {
  CellKind kind = CellKind::kNull;
  double number = 0;
  std::string text;  // text, or a date in the stored form
};

std::string NumberText(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

Cell ReadCell(const void* book, unsigned row, unsigned short column) {
  FreeXL_CellValue value{};
  Cell cell;
  if (freexl_get_cell_value(book, row, column, &value) != FREEXL_OK) return cell;
  switch (value.type) {
    case FREEXL_CELL_INT:
      cell.kind = CellKind::kNumber;
      cell.number = value.value.int_value;
      break;
    case FREEXL_CELL_DOUBLE:
      cell.kind = CellKind::kNumber;
      cell.number = value.value.double_value;
      break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      cell.kind = CellKind::kText;
      cell.text = value.value.text_value ? value.value.text_value : "";
      break;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
      const std::string raw = value.value.text_value ? value.value.text_value : "";
      if (auto parts = db::ParseDateText(raw)) {
        cell.kind = CellKind::kDate;
        cell.text = db::FormatDateText(*parts);
      } else {
        cell.kind = CellKind::kText;
        cell.text = raw;
      }
      break;
    }
    default:
      break;
  }
  return cell;
}

using db::sql::QuoteName;

bool Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

bool LoadSheet(const void* book, unsigned short index, sqlite3* db) {
  const char* raw_name = nullptr;
  if (freexl_get_worksheet_name(book, index, &raw_name) != FREEXL_OK || !raw_name) return false;
  if (freexl_select_active_worksheet(book, index) != FREEXL_OK) return false;
  unsigned rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(book, &rows, &columns) != FREEXL_OK) return false;

  // Cells are read twice (types, then rows) rather than held: a sheet may be large.
  const unsigned short width = columns ? columns : 1;
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (unsigned short c = 0; c < width; ++c) {
    std::string name;
    if (rows > 0 && c < columns) {
      const Cell head = ReadCell(book, 0, c);
      name = head.kind == CellKind::kNumber ? NumberText(head.number) : head.text;
    }
    std::string folded;
    for (char ch : name) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name.empty() || !taken.insert(folded).second) {
      name = "F" + std::to_string(c + 1);
      taken.insert(name);
    }
    names.push_back(name);
  }
  std::vector<CellKind> kinds(width, CellKind::kNull);
  for (unsigned r = 1; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      const CellKind k = ReadCell(book, r, c).kind;
      if (k == CellKind::kNull) continue;
      kinds[c] = kinds[c] == CellKind::kNull || kinds[c] == k ? k : CellKind::kText;
    }
  }
  std::string create = "CREATE TABLE " + QuoteName(std::string(raw_name) + "$") + " (";
  std::string insert = "INSERT INTO " + QuoteName(std::string(raw_name) + "$") + " VALUES (";
  for (unsigned short c = 0; c < width; ++c) {
    const char* type = kinds[c] == CellKind::kNumber ? "DOUBLE" : kinds[c] == CellKind::kDate ? "DATETIME" : "TEXT";
    create += (c ? ", " : "") + QuoteName(names[c]) + " " + type;
    insert += c ? ",?" : "?";
  }
  if (!Exec(db, create + ")")) return false;
  db::Statement stmt = db::Prepare(db, insert + ")");
  if (!stmt) return false;
  for (unsigned r = 1; r < rows; ++r) {
    sqlite3_reset(stmt.get());
    for (unsigned short c = 0; c < columns; ++c) {
      const Cell cell = ReadCell(book, r, c);
      const int slot = c + 1;
      if (cell.kind == CellKind::kNull) {
        sqlite3_bind_null(stmt.get(), slot);
      } else if (cell.kind == CellKind::kNumber && kinds[c] == CellKind::kNumber) {
        sqlite3_bind_double(stmt.get(), slot, cell.number);
      } else {
        const std::string text = cell.kind == CellKind::kNumber ? NumberText(cell.number) : cell.text;
        sqlite3_bind_text(stmt.get(), slot, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) return false;
  }
  return true;
}

}  // namespace

bool LoadWorkbook(const std::filesystem::path& file, db::Connection& connection) {
  connection.Close();
  const void* raw = nullptr;
  const int rc = freexl_open(file.c_str(), &raw);
  WorkbookHandle book(raw);
  if (rc != FREEXL_OK || !book) return false;
  unsigned sheets = 0;
  if (freexl_get_info(book.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) return false;
  if (!connection.OpenMemory()) return false;
  sqlite3* db = connection.Handle();
  bool ok = Exec(db, "BEGIN");
  for (unsigned i = 0; i < sheets && ok; ++i) ok = LoadSheet(book.get(), static_cast<unsigned short>(i), db);
  ok = ok && Exec(db, "COMMIT");
  if (!ok) {
    connection.Close();
    return false;
  }
  connection.SetReadOnly();
  return true;
}

}  // namespace zr::excel
