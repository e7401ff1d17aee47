// A temporary table of one connection that a long job (an import) fills before it takes the
// database's write lock. Its rows live in the connection's temporary database, which no other
// program shares or waits for; the job then moves them into the real table with one statement
// inside a short transaction.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/prepared_statement.h"

namespace zr {
class CAdoConnection;
}

namespace zr::records {

class CStagingTable {
 public:
  /// Creates temp.`name` with `columns` (an SQL column list), empty: a table of that name left by
  /// an earlier job on the connection goes first. Ready() tells whether it was made.
  CStagingTable(CAdoConnection& connection, std::u16string_view name, std::u16string_view columns);
  /// Drops the table.
  ~CStagingTable();
  CStagingTable(const CStagingTable&) = delete;
  CStagingTable& operator=(const CStagingTable&) = delete;

  bool Ready() const { return ready_; }
  /// "temp.<name>", for the statements that read it.
  const std::u16string& Name() const { return qualified_; }

  /// Opens a transaction that writes the temporary database only, so that filling the table
  /// costs one commit instead of one per row and takes no lock another program waits for.
  bool BeginFilling();
  /// Commits what BeginFilling opened.
  bool EndFilling();

 private:
  bool Run(const std::u16string& sql);

  CAdoConnection& connection_;
  std::u16string qualified_;
  bool ready_ = false;
  bool filling_ = false;
};

}  // namespace zr::records
