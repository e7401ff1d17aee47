// Making a new venue database: the tables and the default settings rows.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "shared/records/setup_table.h"
#include "shared/records/table_schema.h"

namespace zr {
class CAdoConnection;
}

namespace zr::records {

/// Creates `tables` in the open database. False at the first that cannot be created.
bool CreateTables(CAdoConnection& connection, std::span<const TableDefinition> tables);

/// Creates each of `indexes` that is missing. False at the first that cannot be made.
bool CreateIndexes(CAdoConnection& connection, std::span<const IndexDefinition> indexes);

/// Creates the database file `file` keyed with `password`, with every venue table and index and the
/// settings rows of `settings`. The password is the key's bytes, as OpenAccess takes them.
/// Refuses an existing file, a path that is not UTF-8 and settings that do not store whole; a
/// file left half made is removed.
bool CreateVenueDatabase(const std::filesystem::path& file, std::string_view password,
                         const PlayerSettings& settings);

}  // namespace zr::records
