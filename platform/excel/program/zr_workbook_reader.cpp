// zr-workbook-reader: parses one .xls workbook with libfreexl and prints its cells as the lines
// of workbook_lines.h. It runs in a process of its own, started by the program that loads the
// workbook, so that a file that makes the library crash, hang or overrun ends only this process.
//   zr-workbook-reader FILE
// Exit status 0 when the whole workbook was printed, 1 when it is not a readable workbook.
#include <freexl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/variant.h"
#include "platform/excel/workbook_lines.h"

namespace {

using namespace zr::excel;

struct WorkbookCloser {
  void operator()(const void* handle) const { freexl_close(handle); }
};
using WorkbookHandle = std::unique_ptr<const void, WorkbookCloser>;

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
      if (auto parts = zr::db::ParseDateText(raw)) {
        cell.kind = CellKind::kDate;
        cell.text = zr::db::FormatDateText(*parts);
      } else {
        cell.kind = CellKind::kText;
        cell.text = raw;
      }
      break;
    }
    default:
      break;
  }
  if (cell.text.size() > kMaxCellBytes) cell.text.resize(kMaxCellBytes);
  return cell;
}

void Put(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

// The sheet's lines; its cells are read twice (the column kinds, then the rows) rather than held.
bool PrintSheet(const void* book, unsigned short index) {
  const char* name = nullptr;
  if (freexl_get_worksheet_name(book, index, &name) != FREEXL_OK || !name) return false;
  if (freexl_select_active_worksheet(book, index) != FREEXL_OK) return false;
  unsigned rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(book, &rows, &columns) != FREEXL_OK) return false;
  if (rows > kMaxSheetRows || columns > kMaxSheetColumns) return false;
  Put("sheet " + std::to_string(rows) + " " + std::to_string(columns) + " " + ToHex(name));
  std::vector<CellKind> kinds(columns, CellKind::kNull);
  for (unsigned r = 1; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      const CellKind k = ReadCell(book, r, c).kind;
      if (k == CellKind::kNull) continue;
      kinds[c] = kinds[c] == CellKind::kNull || kinds[c] == k ? k : CellKind::kText;
    }
  }
  std::string line = "kinds ";
  for (const CellKind k : kinds) line += static_cast<char>('0' + static_cast<int>(k));
  Put(line);
  for (unsigned r = 0; r < rows; ++r) {
    line = "row";
    for (unsigned short c = 0; c < columns; ++c) (line += '\t') += EncodeCell(ReadCell(book, r, c));
    Put(line);
  }
  return true;
}

// Every cell a sheet declares is read and printed, held or not: 5.6 KB declaring 65,537 rows of
// 131 columns cost half a second and 8.8 MB of lines (many seconds under a sanitizer). A dense
// sheet takes at least 6 bytes of the file a cell; the sheets of a workbook may declare at most
// 64 cells a byte of their file (room for sparse sheets), or a million cells whatever its size.
constexpr std::uint64_t kCellsPerFileByte = 64;
constexpr std::uint64_t kCellsAlways = std::uint64_t{1} << 20;

bool DeclaresWhatItsFileCanHold(const void* book, unsigned sheets, std::uint64_t file_bytes) {
  const std::uint64_t most = std::max(kCellsAlways, kCellsPerFileByte * file_bytes);
  std::uint64_t cells = 0;
  for (unsigned i = 0; i < sheets; ++i) {
    unsigned rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(book, static_cast<unsigned short>(i)) != FREEXL_OK ||
        freexl_worksheet_dimensions(book, &rows, &columns) != FREEXL_OK)
      return false;
    cells += std::uint64_t{rows} * columns;  // at most 2^48 a sheet: the sum stops long before it wraps
    if (cells > most) return false;
  }
  return true;
}

// No core files, and a bound on the processor time (and, without a sanitizer's reserved shadow
// memory, on the memory) that one file may cost.
void LimitThisProcess() {
  const rlimit core{0, 0};
  setrlimit(RLIMIT_CORE, &core);
  const rlimit cpu{120, 120};
  setrlimit(RLIMIT_CPU, &cpu);
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define ZR_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZR_SANITIZED 1
#endif
#ifndef ZR_SANITIZED
  const rlimit memory{rlim_t{2} << 30, rlim_t{2} << 30};
  setrlimit(RLIMIT_AS, &memory);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zr-workbook-reader FILE\n");
    return 2;
  }
  LimitThisProcess();
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const void* raw = nullptr;
  const int rc = freexl_open(argv[1], &raw);
  WorkbookHandle book(raw);
  unsigned sheets = 0;
  if (rc != FREEXL_OK || !book || freexl_get_info(book.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK ||
      sheets > kMaxSheets)
    return 1;
  std::error_code ec;
  const std::uintmax_t file_bytes = std::filesystem::file_size(argv[1], ec);
  if (!DeclaresWhatItsFileCanHold(book.get(), sheets, ec ? 0 : file_bytes)) {
    std::fprintf(stderr, "zr-workbook-reader: the sheets declare more cells than a file of this size can hold\n");
    return 1;
  }
  Put(std::string(kWorkbookLinesVersion));
  Put("book " + std::to_string(sheets));
  for (unsigned i = 0; i < sheets; ++i)
    if (!PrintSheet(book.get(), static_cast<unsigned short>(i))) return 1;
  Put("end");
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
