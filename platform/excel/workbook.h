// Excel workbooks (.xls) read as a database, the way the Excel driver shows them: each worksheet
// is a table named after the sheet with a '$' appended.
#pragma once

#include <filesystem>

#include "platform/db/connection.h"

namespace zr::excel {

/// Reads the workbook `file` into `connection`, which becomes a new in-memory database that
/// refuses changes. The first row of a sheet names its columns (an empty or repeated name becomes
/// "F<position>", 1-based, as the driver names them); the rows below are the table's rows. A
/// column is DOUBLE when all its values are numbers, DATETIME when all are dates, TEXT otherwise
/// (numbers then appear as their text). False when the file is not a readable workbook.
bool LoadWorkbook(const std::filesystem::path& file, db::Connection& connection);

}  // namespace zr::excel
