// A job that changes most rows of a big table (an import of a venue's library) without holding the
// database for long: the changed table is built as a copy beside it in short transactions, then
// one short transaction checks that nobody changed the table meanwhile and puts the copy in its
// place. A job stopped before that leaves the table as it was (and a copy that the next job
// drops); once the copy is in place the job is done. The other programs wait at most for one
// piece, never for the whole job.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zr {
class CAdoConnection;
}

namespace zr::records {

class CTableRebuild {
 public:
  /// How long one piece of the copy may hold the database, about.
  static constexpr std::chrono::milliseconds kPieceTime{60};

  /// Prepares the rebuild of main.`table` (a plain SQL name): drops what an earlier job left
  /// and makes an empty copy with the table's definition. Ready() tells whether that worked and
  /// the table can be rebuilt this way at all: not when triggers hang on it (they would go with
  /// the old table).
  CTableRebuild(CAdoConnection& connection, std::u16string_view table);
  /// Drops the copy unless it took the table's place.
  ~CTableRebuild();
  CTableRebuild(const CTableRebuild&) = delete;
  CTableRebuild& operator=(const CTableRebuild&) = delete;

  bool Ready() const { return ready_; }
  /// "main.<copy>", for the statements that fill it.
  std::u16string CopyName() const { return u"main." + copy_; }
  /// The table's columns in their order.
  const std::vector<std::u16string>& Columns() const { return columns_; }

  /// Reads the table's state and runs `read` in the same read transaction: what `read` learns
  /// of the table stays true as long as Swap finds the table unchanged. False when the table
  /// cannot be read or `read` says false.
  bool Snapshot(const std::function<bool()>& read);

  /// Runs `insert`, a statement that fills the copy from rows whose rowids lie above ?1 and at
  /// most ?2, over the rowids 1..`last` in pieces, each a short transaction of its own. With
  /// `of_table`, the rowids are the table's, and each piece also notes the state of the
  /// table's rows it read, for Swap to check. False when a piece fails (Error() tells a storage
  /// cause from a refused row).
  bool Fill(std::u16string_view insert, std::int64_t last, bool of_table);

  enum class Swapped {
    kDone,     // the copy is the table now
    kChanged,  // the table changed since it was read: nothing done, the job must be done anew
    kFailed,   // the database could not be written (Error() says why)
  };
  /// In one short transaction: checks that the table is as Snapshot and every Fill of its rows
  /// read it, then puts the copy in its place. Afterwards the old table goes and the table's
  /// indexes are built again (each a short transaction; a job stopped between them leaves an
  /// index to be made again, which the table's users do when they open it).
  Swapped Swap();

  /// Why the last step failed when the storage (or another program's lock) was the cause.
  std::error_code Error() const { return error_; }

 private:
  bool Run(const std::u16string& sql);
  bool Fingerprint(const std::u16string& where, std::uint64_t& sum);
  void DropLeftOvers();

  CAdoConnection& connection_;
  std::u16string table_;
  std::u16string copy_;
  std::u16string replaced_;
  std::vector<std::u16string> columns_;
  std::vector<std::u16string> indexes_;  // the table's own indexes' definitions
  std::uint64_t snapshot_ = 0;
  std::uint64_t pieces_ = 0;
  bool snapshot_taken_ = false;
  bool pieces_read_ = false;
  bool ready_ = false;
  bool swapped_ = false;
  std::error_code error_;
};

}  // namespace zr::records
