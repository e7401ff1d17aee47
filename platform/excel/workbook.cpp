/*
 * Loads a workbook into an in-memory SQLite database by running a separate reader program and
 * passing each line it prints to WorkbookLineLoader. The loader is a state machine that expects,
 * in order: the version line, "book N", then for each sheet a "sheet" line, a "kinds" line and its
 * rows, then "end". Each sheet becomes a table named after the sheet plus "$", with columns named
 * by its first row. LoadWorkbook wraps the load in one transaction under a Deadline whose
 * descriptor lets RunChild stop the reader. Any failure closes the connection; success makes it
 * read-only.
 */
#include "platform/excel/workbook.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/db/sql_lexer.h"
#include "platform/excel/workbook_loader.h"
#include "platform/system/child_process.h"

namespace zr::excel {
namespace {

constexpr const char* kReaderName = "zr-workbook-reader";

using db::sql::QuoteName;

bool Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// "%.15g" keeps 15 significant digits and drops trailing zeros: 3.0 gives "3" and 1e20 gives
// "1e+20".
std::string NumberText(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

// The next field of `line` up to `separator` (the rest when there is none); `line` moves past it.
std::string_view NextField(std::string_view& line, char separator) {
  const std::size_t at = line.find(separator);
  const std::string_view field = line.substr(0, at);
  line = at == std::string_view::npos ? std::string_view() : line.substr(at + 1);
  return field;
}

// The whole text must be digits and at most `limit`, so "", "12x" and "-1" all fail.
bool ParseCount(std::string_view text, unsigned limit, unsigned& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && out <= limit;
}

// A time limit as a file descriptor that becomes readable when it has passed.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds after) : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
    // A zero it_value would disarm the timer, so the delay is at least 1 ms. For example, 2500 ms
    // splits into 2 s and 500,000,000 ns.
    const auto ms = std::max<std::int64_t>(after.count(), 1);
    itimerspec spec{};
    spec.it_value.tv_sec = ms / 1000;
    spec.it_value.tv_nsec = (ms % 1000) * 1'000'000;
    // If the timer cannot be created or armed, fd_ stays -1, and LoadWorkbook then refuses to
    // load.
    if (fd_ >= 0 && ::timerfd_settime(fd_, 0, &spec, nullptr) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Deadline() {
    if (fd_ >= 0) ::close(fd_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void WorkbookLineLoader::Line(std::string_view line) {
  // After the first bad line, later lines are ignored.
  if (!failed_ && !Take(line)) failed_ = true;
}

bool WorkbookLineLoader::Take(std::string_view line) {
  switch (state_) {
    case State::kVersion:
      state_ = State::kBook;
      // The state advances even on a mismatch; the false return marks the load failed.
      return line == kWorkbookLinesVersion;
    case State::kBook: {
      if (NextField(line, ' ') != "book" || !ParseCount(line, kMaxSheets, sheets_)) return false;
      state_ = State::kSheet;
      return true;
    }
    case State::kSheet:
      // Once every sheet is done the only accepted line is "end", so a book of 0 sheets expects it
      // straight after "book 0".
      if (sheetsDone_ == sheets_) {
        state_ = State::kDone;
        return line == "end";
      }
      return StartSheet(line);
    case State::kKinds: {
      if (NextField(line, ' ') != "kinds" || line.size() != columns_) return false;
      kinds_.clear();
      for (const char c : line) {
        if (c < '0' || c > '3') return false;
        kinds_.push_back(static_cast<CellKind>(c - '0'));
      }
      state_ = State::kRows;
      // A sheet without rows still has its table, with the columns named F1 ...
      if (rows_ == 0) {
        if (!CreateTable()) return false;
        ++sheetsDone_;
        state_ = State::kSheet;
      }
      return true;
    }
    case State::kRows:
      return TakeRow(line);
    case State::kDone:
      return false;  // nothing may follow the end
  }
  return false;
}

// Expects "sheet ROWS COLUMNS HEXNAME". For example, a sheet named Data becomes table "Data$". The
// row counter and cell buffer are reset, and the previous sheet's insert statement is dropped.
bool WorkbookLineLoader::StartSheet(std::string_view line) {
  unsigned rows = 0, columns = 0;
  if (NextField(line, ' ') != "sheet" || !ParseCount(NextField(line, ' '), kMaxSheetRows, rows) ||
      !ParseCount(NextField(line, ' '), kMaxSheetColumns, columns))
    return false;
  auto name = FromHex(line);
  if (!name || name->size() > kMaxCellBytes) return false;
  rows_ = rows;
  columns_ = columns;
  rowsDone_ = 0;
  table_ = std::move(*name) + "$";
  cells_.assign(columns_, Cell{});
  insert_.reset();
  state_ = State::kKinds;
  return true;
}

// The first row is not inserted; CreateTable uses it for the column names. A sheet of one row
// therefore gives an empty table.
bool WorkbookLineLoader::TakeRow(std::string_view line) {
  // A row of no columns is the bare word; every other row has a field for each column.
  std::size_t count = 0;
  if (columns_ == 0) {
    if (line != "row") return false;
  } else {
    if (!line.starts_with("row\t")) return false;
    line.remove_prefix(4);
    for (bool last = false; !last;) {
      // The last-field flag is taken before splitting, so a trailing empty field still counts. For
      // example, "row\ta\t" gives "a" and "" for two columns.
      last = line.find('\t') == std::string_view::npos;
      const std::string_view field = NextField(line, '\t');
      // This check comes before storing, so an extra field fails instead of writing past cells_.
      if (count == columns_) return false;
      auto cell = DecodeCell(field);
      if (!cell) return false;
      cells_[count++] = std::move(*cell);
    }
  }
  if (count != columns_) return false;
  if (rowsDone_ == 0) {
    if (!CreateTable()) return false;
  } else {
    // Resetting the statement lets it run again with fresh bindings for this row.
    sqlite3_reset(insert_.get());
    for (unsigned c = 0; c < columns_; ++c) {
      const Cell& cell = cells_[c];
      const int slot = static_cast<int>(c) + 1;
      if (cell.kind == CellKind::kNull) {
        sqlite3_bind_null(insert_.get(), slot);
      } else if (cell.kind == CellKind::kNumber && kinds_[c] == CellKind::kNumber) {
        sqlite3_bind_double(insert_.get(), slot, cell.number);
      } else {
        // A number in a column not typed DOUBLE is stored as its text, e.g. 42 gives "42".
        // SQLITE_TRANSIENT makes SQLite copy `text` before it goes out of scope.
        const std::string text = cell.kind == CellKind::kNumber ? NumberText(cell.number) : cell.text;
        sqlite3_bind_text(insert_.get(), slot, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(insert_.get()) != SQLITE_DONE) return false;
  }
  if (++rowsDone_ == rows_) {
    ++sheetsDone_;
    state_ = State::kSheet;
  }
  return true;
}

// The table of the sheet, its columns named by the first row (held in cells_ when there is one).
bool WorkbookLineLoader::CreateTable() {
  // A table needs at least one column, so a sheet of zero columns gets a single TEXT column, F1.
  const unsigned width = columns_ ? columns_ : 1;
  // A statement's text ends at a zero byte: a name holding one is no name.
  if (table_.find('\0') != std::string::npos) return false;
  std::set<std::string> taken;
  std::string create = "CREATE TABLE " + QuoteName(table_) + " (";
  std::string insert = "INSERT INTO " + QuoteName(table_) + " VALUES (";
  for (unsigned c = 0; c < width; ++c) {
    std::string name;
    if (rows_ > 0 && c < columns_) {
      const Cell& head = cells_[c];
      name = head.kind == CellKind::kNumber ? NumberText(head.number) : head.text;
    }
    std::string folded;
    for (char ch : name) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name.find('\0') != std::string::npos) return false;
    // Names are compared after ASCII lowercasing; an empty or repeated header becomes F<n>. For
    // example, headers "Name" and "NAME" give "Name" and "F2".
    if (name.empty() || !taken.insert(folded).second) {
      name = "F" + std::to_string(c + 1);
      taken.insert(name);
    }
    const CellKind kind = c < kinds_.size() ? kinds_[c] : CellKind::kNull;
    // Only number and date kinds get their own types; text and empty columns are TEXT.
    const char* type = kind == CellKind::kNumber ? "DOUBLE" : kind == CellKind::kDate ? "DATETIME" : "TEXT";
    create += (c ? ", " : "") + QuoteName(name) + " " + type;
    insert += c ? ",?" : "?";
  }
  if (!Exec(db_, create + ")")) return false;
  // The statement has one placeholder per column, e.g. "VALUES (?,?,?)" for three.
  insert_ = db::Prepare(db_, insert + ")");
  return insert_ != nullptr;
}

// Prefers the reader beside the running executable, found through /proc/self/exe, then a
// build-time path. It returns an empty path when neither is executable, which LoadWorkbook treats
// as failure.
std::filesystem::path WorkbookReaderProgram() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / kReaderName;
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
#ifdef ZR_WORKBOOK_READER_BUILT
  if (::access(ZR_WORKBOOK_READER_BUILT, X_OK) == 0) return ZR_WORKBOOK_READER_BUILT;
#endif
  return {};
}

bool LoadWorkbook(const std::filesystem::path& file, db::Connection& connection, const WorkbookReading& reading) {
  // Closing first means a failed load leaves no earlier database open.
  connection.Close();
  if (reading.program.empty() || !connection.OpenMemory()) return false;
  sqlite3* db = connection.Handle();
  WorkbookLineLoader loader(db);
  const Deadline deadline(reading.timeLimit);
  bool ok = deadline.Fd() >= 0 && Exec(db, "BEGIN");
  if (ok) {
    const system::ChildResult result =
        system::RunChild({reading.program.string(), file.string()}, deadline.Fd(),
                         [&](std::string_view line) { loader.Line(line); }, kMaxLineBytes);
    // Success requires the reader to have started, not been stopped by the deadline, exited with
    // 0, and left the loader complete; a failed COMMIT also closes the connection.
    ok = result.started && !result.stopped && result.exitCode == 0 && loader.Complete();
  }
  ok = ok && Exec(db, "COMMIT");
  if (!ok) {
    connection.Close();
    return false;
  }
  connection.SetReadOnly();
  return true;
}

}  // namespace zr::excel
