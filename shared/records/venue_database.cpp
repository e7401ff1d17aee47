/*
 * Creates a new keyed database file and fills it. CreateVenueDatabase makes the file, opens it,
 * runs the CREATE text of each table and index through one recordset, and then stores the settings
 * rows. It stops at the first step that fails and deletes the files it made.
 */
#include "shared/records/venue_database.h"

#include <system_error>
#include <vector>

#include "platform/db/connection.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"

namespace zr::records {

// Each definition's SQL is converted to UTF-16 and run on the same recordset. An Open result other
// than 1 ends the loop, so later tables are not tried.
bool CreateTables(CAdoConnection& connection, std::span<const TableDefinition> tables) {
  CAdoRecordset statement;
  statement.SetConnection(&connection);
  for (const TableDefinition& table : tables) {
    if (statement.Open(text::Utf8ToUtf16(table.CreateSql())) != 1) return false;
  }
  return true;
}

bool CreateIndexes(CAdoConnection& connection, std::span<const IndexDefinition> indexes) {
  CAdoRecordset statement;
  statement.SetConnection(&connection);
  for (const IndexDefinition& index : indexes) {
    if (statement.Open(text::Utf8ToUtf16(index.CreateSql())) != 1) return false;
  }
  return true;
}

bool CreateVenueDatabase(const std::filesystem::path& file, std::string_view password,
                         const PlayerSettings& settings) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The connection takes the path as text: a name that is not UTF-8 would open another file.
  if (!text::IsValidUtf8(file.string()) || fs::exists(file, ec)) return false;
  // The database and its journals; only what this call made is taken away on failure.
  std::vector<fs::path> made_here;
  // The list is taken before CreateFile runs, so a "-wal" file that was already there is not
  // listed and survives a failed call.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const fs::path part = file.string() + suffix;
    if (!fs::exists(part, ec)) made_here.push_back(part);
  }
  bool made = db::Connection::CreateFile(file, password);
  if (made) {
    CAdoConnection connection;
    made = connection.OpenAccess(text::Utf8ToUtf16(file.string()), password) == 1 &&
           CreateTables(connection, VenueTables()) &&
           CreateIndexes(connection, VenueIndexes()) && SavePlayerSettings(connection, settings);
  }
  if (!made) {
    for (const fs::path& part : made_here) {
      if (fs::is_regular_file(part, ec)) fs::remove(part, ec);
    }
  }
  return made;
}

}  // namespace zr::records
