// Operations on table Song shared by the programs: the number of the next self-added song and
// the song folders of the venue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/prepared_statement.h"

namespace zr {
class CAdoConnection;
class CAdoRecordset;
}

namespace zr::records {

/// One row of table Song (LastDB, kept by the player's statements, is left out).
struct SongRow {
  std::u16string SongID;
  std::u16string SrcCode;
  std::u16string Name;
  std::u16string Singer;
  std::u16string FileName;
  std::int32_t Lang = 0;
  std::int32_t Type = 0;
  std::int32_t HC = 0;
  std::int32_t WordNum = 0;
  std::u16string PY;
  std::int32_t DBCount = 0;
  std::int32_t Hit = 0;
  std::int32_t WavCount = 0;
  std::int32_t WavType = 0;
  std::int32_t WavValue = 0;
  std::int32_t WavSpeed = 0;
  std::int32_t DTDB = 0;

  bool operator==(const SongRow&) const = default;
};

/// The current row of a recordset on table Song, read by column name.
SongRow ReadSongRow(CAdoRecordset& rs);

/// Adds `row` through a recordset open on table Song (every column by name; empty texts are
/// stored as NULL) and stores it. False when the row is refused (a number already in use).
bool AddSongRow(CAdoRecordset& table, const SongRow& row);

/// The columns of table Song that SongRow holds, comma-separated, SongID first.
std::u16string SongColumnNames();

/// Adds rows to table Song through one statement prepared once, for the jobs that add many
/// (imports, scans): the same columns and NULLs as AddSongRow at a fraction of its cost.
class CSongRowWriter {
 public:
  /// Prepares the insert on `connection`, which must stay open while the writer is used; into
  /// `table` (a staging table with SongColumnNames' columns) instead of Song when given.
  explicit CSongRowWriter(CAdoConnection& connection, std::u16string_view table = u"Song");
  bool Ready() const { return insert_.Ready(); }
  /// Adds `row`; false when the table refuses it (a number in use) or the storage cannot take
  /// it (WriteFailureCause tells which).
  bool Add(const SongRow& row);
  /// What the last failed Add or the preparation met, in the database's words.
  const std::string& LastError() const { return insert_.LastError(); }

 private:
  db::PreparedStatement insert_;
};

class CStagingTable;

/// Fills `staging`, made with SongColumnNames' columns and empty, with `rows` in their order
/// (rowids 1..n), for a job that adds them with one statement later; false when it cannot.
bool StageSongRows(CAdoConnection& connection, CStagingTable& staging, const std::vector<SongRow>& rows);

/// The first number of self-added songs, and the last six-digit one.
inline constexpr int kFirstSelfAddedSongId = 900000;
inline constexpr int kLastSelfAddedSongId = 999999;

/// The greatest self-added song number in use: the numeric maximum of the six-digit numbers
/// beginning with '9'; nothing when there is none (or the table cannot be read).
std::optional<int> GreatestSelfAddedSongId(CAdoConnection& connection);

/// The number for a new self-added song: one more than the greatest, at least 900000; nothing
/// when 999999 is taken (six digits hold no further number).
std::optional<int> NextSelfAddedSongId(CAdoConnection& connection);

/// The song folders of the venue: ProgramFolder() + "Song/" and the Setup table's "path" rows.
std::vector<std::string> VenueSongFolders(CAdoConnection& connection);

}  // namespace zr::records
