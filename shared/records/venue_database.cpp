#include "shared/records/venue_database.h"

#include <system_error>

#include "platform/db/connection.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"

namespace zr::records {

bool CreateTables(CAdoConnection& connection, std::span<const TableDefinition> tables) {
  CAdoRecordset statement;
  statement.SetConnection(&connection);
  for (const TableDefinition& table : tables) {
    if (statement.Open(text::Utf8ToUtf16(table.CreateSql())) != 1) return false;
  }
  return true;
}

bool CreateVenueDatabase(const std::filesystem::path& file, std::string_view password,
                         const PlayerSettings& settings) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec) || !db::Connection::CreateFile(file, password)) return false;
  bool made = false;
  {
    CAdoConnection connection;
    made = connection.OpenAccess(file.u16string(), text::Utf8ToUtf16(password)) == 1 &&
           CreateTables(connection, VenueTables()) && SavePlayerSettings(connection, settings);
  }
  if (!made) {
    // The database and its write-ahead log.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(std::filesystem::path(file.string() + suffix), ec);
    }
  }
  return made;
}

}  // namespace zr::records
