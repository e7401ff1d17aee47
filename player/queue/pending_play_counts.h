// Play counts of picked songs, kept as update statements and run in batches (a page key with
// five or more waiting, the selection screen's end, every way the player quits).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace zr {
class CAdoRecordset;
}

namespace zr::player {

class PendingPlayCounts {
 public:
  /// The statement that counts one pick of `songId`. It raises the stored counts rather than
  /// writing counts read at pick time, so two picks before a flush count two.
  static std::u16string CountStatement(std::u16string_view songId);

  /// Keeps the count statement of one pick of `songId`.
  void Add(std::u16string_view songId);
  std::size_t Count() const { return statements_.size(); }
  const std::deque<std::u16string>& Statements() const { return statements_; }

  /// Runs the statements oldest first on `rs`, each taken off the list once it ran; a statement
  /// the database refuses is dropped and the next ones still run. One that finds the database
  /// held by another program past the busy timeout stays, with those after it, for the next
  /// flush. Closes `rs`. The number that ran.
  std::size_t Flush(CAdoRecordset& rs);

 private:
  std::deque<std::u16string> statements_;
};

}  // namespace zr::player
