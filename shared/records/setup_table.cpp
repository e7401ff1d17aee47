/*
 * Reads and replaces the Setup table's rows by key through ADO recordsets. Loads select one key in
 * rowid order and decode each row's Value. Saves open a transaction, delete every row of the
 * affected keys, open the table for adding and insert the new rows, and they commit only after
 * every step succeeded, so an early return never reaches Commit. The settings records convert
 * through their ToBytes and FromBytes, and folder texts through UTF-16LE bytes.
 */
#include "shared/records/setup_table.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/record_bytes.h"
#include "shared/records/transaction.h"

namespace zr::records {
namespace {

constexpr std::u16string_view kPathKey = u"path";
constexpr std::u16string_view kWindowKey = u"win";
constexpr std::u16string_view kKeyMapKey = u"key";
constexpr std::u16string_view kOtherKey = u"other";

std::u16string RowsOf(std::u16string_view key) {
  // rowid order is the order the rows were added: the folder list's order.
  return u"select * from Setup where Key=" + SqlQuote(key) + u" order by rowid";
}

// The Value of the current row, whole.
std::vector<std::uint8_t> CurrentValue(CAdoRecordset& rs) {
  // A size of zero or less, as for an empty or NULL Value, reads as empty, which FromBytes turns
  // into defaults.
  const long size = rs.GetFieldActualSize(u"Value");
  if (size <= 0) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A failed read gives empty rather than a partly filled buffer.
  if (rs.GetBinary(u"Value", bytes) != 1) return {};
  return bytes;
}

bool DeleteRows(CAdoConnection& connection, std::u16string_view key) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  // Every row with the key is deleted, so duplicates collapse to the rows added afterwards.
  return rs.Open(u"delete from Setup where Key = " + SqlQuote(key)) == 1;
}

bool AddRow(CAdoRecordset& table, std::u16string_view key, std::span<const std::uint8_t> value) {
  return table.AddNew() == 1 && table.PutString(u"Key", key) == 1 &&
         table.PutBinary(u"Value", value) == 1 && table.Update() == 1;
}

bool OpenForAdding(CAdoConnection& connection, CAdoRecordset& table) {
  table.SetConnection(&connection);
  return table.Open(u"Setup", db::kCmdTable) == 1;
}

std::vector<std::uint8_t> BytesOf(std::u16string_view text) {
  const std::string bytes = text::Utf16ToLeBytes(text);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::vector<std::uint8_t> LoadSetupValue(CAdoConnection& connection, std::u16string_view key) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  // Only the first row in rowid order is used; later rows with the same key are ignored.
  if (rs.Open(RowsOf(key)) != 1 || rs.IsEOF()) return {};
  return CurrentValue(rs);
}

std::vector<std::u16string> LoadSongFolderRows(CAdoConnection& connection) {
  std::vector<std::u16string> folders;
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  if (rs.Open(RowsOf(kPathKey)) != 1) return folders;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::u16string folder = text::LeBytesToUtf16(CurrentValue(rs));
    // Some writers store the terminator too.
    if (const std::size_t end = folder.find(u'\0'); end != std::u16string::npos) folder.resize(end);
    folders.push_back(std::move(folder));
  }
  return folders;
}

PlayerSettings LoadPlayerSettings(CAdoConnection& connection) {
  PlayerSettings settings;
  settings.Folders = LoadSongFolderRows(connection);
  settings.Window = MenuWindowSettings::FromBytes(LoadSetupValue(connection, kWindowKey));
  settings.Keys = KeyMapSettings::FromBytes(LoadSetupValue(connection, kKeyMapKey));
  settings.Other = OtherSettings::FromBytes(LoadSetupValue(connection, kOtherKey));
  return settings;
}

bool RecordingFolderFits(std::u16string_view folder) {
  return folder.size() < OtherSettings::kRecordingFolderUnits;
}

bool SavePlayerSettings(CAdoConnection& connection, const PlayerSettings& settings) {
  // Checked before the transaction starts, so a folder too long for its buffer changes nothing
  // instead of being stored cut by ToBytes.
  if (!RecordingFolderFits(settings.Other.RecordingFolder)) return false;
  KeyMapSettings keys = settings.Keys;
  // The changes go into copies, so the caller's settings stay as given.
  keys.Keys[KeySpare] = 0;
  OtherSettings other = settings.Other;
  other.Reserved = {};
  if (other.SkinFile.empty()) other.SkinFile = OtherSettings::kDefaultSkinFile;

  CTransaction transaction(connection);
  if (!transaction.Active()) return false;
  // All four keys are deleted before any row is added; the folder rows are then added in vector
  // order, which the rowid order of a load returns.
  for (const std::u16string_view key : {kPathKey, kWindowKey, kKeyMapKey, kOtherKey}) {
    if (!DeleteRows(connection, key)) return false;
  }
  CAdoRecordset table;
  if (!OpenForAdding(connection, table)) return false;
  for (const std::u16string& folder : settings.Folders) {
    if (!AddRow(table, kPathKey, BytesOf(folder))) return false;
  }
  if (!AddRow(table, kWindowKey, settings.Window.ToBytes()) ||
      !AddRow(table, kKeyMapKey, keys.ToBytes()) || !AddRow(table, kOtherKey, other.ToBytes())) {
    return false;
  }
  table.Close();
  return transaction.Commit();
}

bool SaveOtherSettings(CAdoConnection& connection, const OtherSettings& other) {
  if (!RecordingFolderFits(other.RecordingFolder)) return false;
  CTransaction transaction(connection);
  CAdoRecordset table;
  if (!transaction.Active() || !DeleteRows(connection, kOtherKey) ||
      !OpenForAdding(connection, table) || !AddRow(table, kOtherKey, other.ToBytes())) {
    return false;
  }
  table.Close();
  return transaction.Commit();
}

PlayerSettings RestoreDefaults(const PlayerSettings& current) {
  PlayerSettings defaults;
  // Only the folder list carries over. Window, Keys and Other take their member defaults,
  // including the recording folder derived from the running program's folder.
  defaults.Folders = current.Folders;
  return defaults;
}

bool RecordingFolderExists(std::u16string_view folder) {
  // An empty folder counts as missing without touching the file system.
  if (folder.empty()) return false;
  const std::filesystem::path found =
      system::FindIgnoringCase(system::MapStoredPath(text::Utf16ToUtf8(folder)));
  std::error_code ec;
  return !found.empty() && std::filesystem::is_directory(found, ec);
}

bool StorePicture(CAdoConnection& connection, std::u16string_view key,
                  const std::filesystem::path& picture) {
  std::error_code ec;
  // The file is read whole before the transaction starts, so a failed read leaves the table as it
  // was.
  if (!std::filesystem::is_regular_file(picture, ec)) return false;
  std::ifstream in(picture, std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  // Only bad() fails here, since reading to the end of the file sets eofbit, which is expected.
  if (in.bad()) return false;
  CTransaction transaction(connection);
  CAdoRecordset table;
  if (!transaction.Active() || !DeleteRows(connection, key) || !OpenForAdding(connection, table) ||
      !AddRow(table, key, bytes)) {
    return false;
  }
  table.Close();
  return transaction.Commit();
}

}  // namespace zr::records
