// Play counts of picked songs, kept as update statements and run in batches (a page key with
// five or more waiting, the selection screen's end, every way the player quits).
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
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
  std::size_t Count() const { return songIds_.size(); }
  /// The statements in the order they run.
  std::deque<std::u16string> Statements() const;

  /// Runs the statements oldest first on `rs`, each taken off the list once it ran, and never
  /// waits for another program's lock: a statement that meets one stays, with those after it,
  /// and Waiting() tells so until a later flush gets through. A statement the database refuses
  /// is dropped and the next ones still run; one that can never be stored (a read-only database,
  /// a full disk) is dropped and said on stderr. Closes `rs`. The number that ran.
  std::size_t Flush(CAdoRecordset& rs);
  /// Counts one pick of `songId` at once, with Flush's rules, unless counts wait for the
  /// database already: then, or when this one meets the lock, it waits behind them. True when
  /// it was stored (false also for one the database can never take, dropped as Flush drops it).
  bool CountNow(CAdoRecordset& rs, std::u16string_view songId);
  /// Whether the last flush left statements because the database was held by another program.
  bool Waiting() const { return waiting_; }

  /// Writes the songs of the waiting statements into `file` (replacing it), or removes `file`
  /// when none waits. False when the file could not be written.
  bool Save(const std::filesystem::path& file) const;
  /// Adds the counts a former run left in `file` (nothing when it is missing or not such a file).
  /// The number added.
  std::size_t Load(const std::filesystem::path& file);

 private:
  std::deque<std::u16string> songIds_;
  bool waiting_ = false;
};

/// The file beside the queue file that keeps the counts a quit could not store:
/// `programFolder` + "Setup/" + `machineId` + ".cnt".
std::filesystem::path PlayCountsFilePath(const std::filesystem::path& programFolder, std::string_view machineId);

}  // namespace zr::player
