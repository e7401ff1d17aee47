// The master table's dBase imports: a song library (rows replaced by library code, numbered by
// language) and a ranking (request counts by library code). They run on the caller's thread and
// report each record handled.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace zr::admin {

class CAllSongRows;

/// What an import did. `opened` false: the file could not be opened and nothing changed.
struct AllSongImportResult {
  bool opened = false;
  bool stored = true;  ///< false: the import could not be stored and the table is as it was
  std::error_code error;  ///< with !stored: the cause (a full disk, the database held too long)
  int processed = 0;  ///< records read, deleted ones included
  int imported = 0;   ///< rows added (library) or counts set (ranking); 0 when !stored
  int failed = 0;     ///< records whose row the table refused; their old rows are kept
};

/// Called after each record with the number handled so far.
using ImportProgress = std::function<void(int processed)>;

/// Imports the song library `file`. Each valid record replaces the rows of its CODE with one new
/// row numbered on from the language's next number (taken before any row goes), under one
/// savepoint: a record that cannot be added keeps its code's old rows and counts as failed, as
/// does one whose language has no number left. The file is read and converted first, without
/// holding the database; the new table is then built as a copy in short pieces and put in
/// place by one short transaction (records::CTableRebuild), so the import is stored whole or
/// not at all (a job stopped part-way leaves the table as it was) and the other programs'
/// writes wait for one piece at most. When the copy cannot be used (the table has triggers,
/// refuses a row, or another program changed it meanwhile) the rows go in one transaction.
/// The import ends at the first record the file does not hold, whatever its header claims.
AllSongImportResult ImportSongLibrary(CAllSongRows& rows, const std::filesystem::path& file,
                                      const ImportProgress& progress = {});

/// Imports the ranking `file`: each valid record sets DBCount (KCX, 0 when negative) of one row
/// with its CODE; a code without a row changes nothing and is not counted. Read first and stored
/// whole or not at all, the same way as the library import.
AllSongImportResult ImportRanking(CAllSongRows& rows, const std::filesystem::path& file,
                                  const ImportProgress& progress = {});

}  // namespace zr::admin
