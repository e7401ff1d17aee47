/*
 * Reads, adds and lists the columns of table Song through two tables of member pointers, six text
 * columns then eleven number columns. The column list and the prepared insert walk them in the
 * same order, so the names in the SQL and the bound parameter numbers match. Staging rows, the
 * next self-added number and the venue's song folders build on these.
 */
#include "shared/records/song_table.h"

#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/setup_table.h"
#include "shared/records/song_files.h"
#include "shared/records/staging_table.h"

namespace zr::records {
namespace {

// The columns of SongRow by name, in table order.
struct TextColumn {
  std::u16string_view name;
  std::u16string SongRow::*field;
};
struct IntColumn {
  std::u16string_view name;
  std::int32_t SongRow::*field;
};

// This order fixes the parameter numbers: texts take 1 to 6, numbers 7 to 17.
constexpr TextColumn kTextColumns[] = {
    {u"SongID", &SongRow::SongID}, {u"SrcCode", &SongRow::SrcCode}, {u"Name", &SongRow::Name},
    {u"Singer", &SongRow::Singer}, {u"FileName", &SongRow::FileName}, {u"PY", &SongRow::PY}};

constexpr IntColumn kIntColumns[] = {
    {u"Lang", &SongRow::Lang},         {u"Type", &SongRow::Type},
    {u"HC", &SongRow::HC},             {u"WordNum", &SongRow::WordNum},
    {u"DBCount", &SongRow::DBCount},   {u"Hit", &SongRow::Hit},
    {u"WavCount", &SongRow::WavCount}, {u"WavType", &SongRow::WavType},
    {u"WavValue", &SongRow::WavValue}, {u"WavSpeed", &SongRow::WavSpeed},
    {u"DTDB", &SongRow::DTDB}};

}  // namespace

SongRow ReadSongRow(CAdoRecordset& rs) {
  SongRow row;
  for (const TextColumn& column : kTextColumns) rs.GetText(column.name, row.*column.field);
  for (const IntColumn& column : kIntColumns) rs.GetLong(column.name, row.*column.field);
  return row;
}

bool AddSongRow(CAdoRecordset& table, const SongRow& row) {
  if (table.AddNew() != 1) return false;
  for (const TextColumn& column : kTextColumns) {
    // A failed put cancels the pending row, so the recordset is not left in the middle of an add.
    if (table.PutString(column.name, row.*column.field) != 1) {
      table.CancelUpdate();
      return false;
    }
  }
  for (const IntColumn& column : kIntColumns) {
    if (table.PutLong(column.name, row.*column.field) != 1) {
      table.CancelUpdate();
      return false;
    }
  }
  return table.Update() == 1;
}

std::u16string SongColumnNames() {
  std::u16string names;
  const auto add = [&](std::u16string_view name) { names += (names.empty() ? u"" : u",") + std::u16string(name); };
  for (const TextColumn& column : kTextColumns) add(column.name);
  for (const IntColumn& column : kIntColumns) add(column.name);
  return names;
}

namespace {

std::u16string SongInsertSql(std::u16string_view table) {
  std::u16string values;
  // Seventeen placeholders, one per column of SongColumnNames.
  for (std::size_t n = 0; n < std::size(kTextColumns) + std::size(kIntColumns); ++n) values += n == 0 ? u"?" : u",?";
  return u"insert into " + std::u16string(table) + u" (" + SongColumnNames() + u") values (" + values + u")";
}

}  // namespace

CSongRowWriter::CSongRowWriter(CAdoConnection& connection, std::u16string_view table)
    : insert_(connection.Object(), SongInsertSql(table)) {}

bool CSongRowWriter::Add(const SongRow& row) {
  int parameter = 1;
  // Parameters are rebound on each call, so one prepared statement serves every row.
  for (const TextColumn& column : kTextColumns) insert_.BindTextOrNull(parameter++, row.*column.field);
  for (const IntColumn& column : kIntColumns) insert_.BindInteger(parameter++, row.*column.field);
  return insert_.Run();
}

bool StageSongRows(CAdoConnection& connection, CStagingTable& staging, const std::vector<SongRow>& rows) {
  if (!staging.Ready() || !staging.BeginFilling()) return false;
  bool staged = true;
  {
    CSongRowWriter stage(connection, staging.Name());
    // Stops at the first row that fails; the writer is destroyed before EndFilling, which runs
    // even after a failure.
    for (std::size_t i = 0; staged && i < rows.size(); ++i) staged = stage.Add(rows[i]);
  }
  return staging.EndFilling() && staged;
}

std::optional<int> GreatestSelfAddedSongId(CAdoConnection& connection) {
  // Six digits beginning with 9: compared as text they order as numbers do.
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  if (rs.Open(u"select max(SongID) as SongID from Song where length(SongID)=6 and "
              u"substr(SongID,1,1)='9' and SongID not glob '*[^0-9]*'") != 1 ||
      rs.IsEOF()) {
    // Over no matching rows max() still yields one row holding NULL; the length check below then
    // turns it into nothing.
    return std::nullopt;
  }
  std::u16string text;
  if (rs.GetText(u"SongID", text) != 1 || text.size() != 6) return std::nullopt;
  int number = 0;
  // Example: '912345' becomes 912345 through this loop; the glob has already excluded any
  // non-digit.
  for (const char16_t digit : text) number = number * 10 + (digit - u'0');
  return number;
}

std::optional<int> NextSelfAddedSongId(CAdoConnection& connection) {
  const std::optional<int> greatest = GreatestSelfAddedSongId(connection);
  // Nothing found, an unreadable table included, starts at 900000; 904211 in use gives 904212;
  // 999999 in use gives nothing.
  if (!greatest) return kFirstSelfAddedSongId;
  if (*greatest >= kLastSelfAddedSongId) return std::nullopt;
  return *greatest + 1;
}

std::vector<std::string> VenueSongFolders(CAdoConnection& connection) {
  // The folder texts come from the Setup table; SongFolders puts the program's own Song folder
  // first and passes over empty texts.
  return SongFolders(LoadSongFolderRows(connection));
}

}  // namespace zr::records
