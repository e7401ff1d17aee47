// Excel workbooks (.xls) read as a database, the way the Excel driver shows them: each worksheet
// is a table named after the sheet with a '$' appended.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/db/connection.h"

namespace zr::excel {

/// The workbook reader program: beside the running program (where the programs are installed),
/// else where the build made it. Empty when neither is there.
std::filesystem::path WorkbookReaderProgram();

/// How a workbook is read: the program that parses it, and how long it may take.
struct WorkbookReading {
  std::filesystem::path program = WorkbookReaderProgram();
  std::chrono::milliseconds timeLimit{60'000};
};

/// Reads the workbook `file` into `connection`, which becomes a new in-memory database that
/// refuses changes. The first row of a sheet names its columns (an empty or repeated name becomes
/// "F<position>", 1-based, as the driver names them); the rows below are the table's rows. A
/// column is DOUBLE when all its values are numbers, DATETIME when all are dates, TEXT otherwise
/// (numbers then appear as their text). The file is parsed by the reader program in a process of
/// its own. False when the file is not a readable workbook, or the reader failed, crashed or ran
/// past its time.
bool LoadWorkbook(const std::filesystem::path& file, db::Connection& connection,
                  const WorkbookReading& reading = {});

}  // namespace zr::excel
