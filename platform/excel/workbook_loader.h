// The loading side of workbook reading: the reader program's lines (workbook_lines.h) made into
// the tables of a database, every line checked before anything is taken from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/sqlite.h"
#include "platform/excel/workbook_lines.h"

namespace zr::excel {

/// Loads the reader's lines (workbook_lines.h) into the tables of `db`, checking each.
class WorkbookLineLoader {
 public:
  explicit WorkbookLineLoader(sqlite3* db) : db_(db) {}
  /// Takes the next line; after one that does not fit, every further line is ignored.
  void Line(std::string_view line);
  /// Whether every line fitted, up to and including the end line.
  bool Complete() const { return !failed_ && state_ == State::kDone; }

 private:
  enum class State { kVersion, kBook, kSheet, kKinds, kRows, kDone };
  bool Take(std::string_view line);
  bool StartSheet(std::string_view line);
  bool TakeRow(std::string_view line);
  bool CreateTable();

  sqlite3* db_;
  State state_ = State::kVersion;
  bool failed_ = false;
  unsigned sheets_ = 0, sheetsDone_ = 0;
  unsigned rows_ = 0, columns_ = 0, rowsDone_ = 0;
  std::string table_;
  std::vector<CellKind> kinds_;
  std::vector<Cell> cells_;
  db::Statement insert_;
};

}  // namespace zr::excel
