/*
 * Holds the column list of every table as a string constant and groups them into arrays for the
 * venue database, its indexes and the skin database; the three accessors hand these out as spans.
 * CreateSql joins a definition into a statement without quoting anything, so names and columns
 * must stay plain SQL text. Menu and MenuB share one column list, and so do the Setup tables of
 * both databases.
 */
#include "shared/records/table_schema.h"

#include <array>

namespace zr::records {
namespace {

// SongID through WavSpeed, the sixteen columns before the comment, are the ones read by position,
// so their order must not change; DTDB and LastDB follow them.
constexpr std::string_view kSongColumns =
    "SongID TEXT COLLATE NOCASE UNIQUE, SrcCode TEXT COLLATE NOCASE, Name TEXT COLLATE NOCASE, "
    "Singer TEXT COLLATE NOCASE, FileName TEXT COLLATE NOCASE, Lang INTEGER DEFAULT 0, "
    "Type INTEGER DEFAULT 0, HC INTEGER DEFAULT 0, WordNum INTEGER DEFAULT 0, "
    "PY TEXT COLLATE NOCASE, DBCount INTEGER DEFAULT 0, Hit INTEGER DEFAULT 0, "
    "WavCount INTEGER DEFAULT 0, WavType INTEGER DEFAULT 0, WavValue INTEGER DEFAULT 0, "
    "WavSpeed INTEGER DEFAULT 0, "
    // read by name only
    "DTDB INTEGER DEFAULT 0, LastDB DATETIME";

// AUTOINCREMENT is what keeps SingerID from reusing a deleted row's number; it also makes
// CTableRebuild refuse this table, since it rejects definitions containing AUTOINCREMENT.
constexpr std::string_view kSingerColumns =
    "SingerID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE, "
    "PY TEXT COLLATE NOCASE, Type INTEGER DEFAULT 0, SongCount INTEGER DEFAULT 0";

constexpr std::string_view kSetupColumns = "Key TEXT COLLATE NOCASE, Value BLOB";

constexpr std::string_view kMenuColumns =
    "MenuID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE, "
    "GroupID TEXT COLLATE NOCASE, Key INTEGER DEFAULT 0, IsEnd INTEGER DEFAULT 0, "
    "EndType INTEGER DEFAULT 0, IsFull INTEGER DEFAULT 0, SQL TEXT COLLATE NOCASE, "
    // Rectangle n: x in Left<n>, y in Right<n>, width in Top<n>, height in Bottom<n>.
    "Left1 INTEGER DEFAULT 0, Right1 INTEGER DEFAULT 0, Top1 INTEGER DEFAULT 0, Bottom1 INTEGER DEFAULT 0, "
    "Left2 INTEGER DEFAULT 0, Right2 INTEGER DEFAULT 0, Top2 INTEGER DEFAULT 0, Bottom2 INTEGER DEFAULT 0, "
    "Left3 INTEGER DEFAULT 0, Right3 INTEGER DEFAULT 0, Top3 INTEGER DEFAULT 0, Bottom3 INTEGER DEFAULT 0, "
    "Left4 INTEGER DEFAULT 0, Right4 INTEGER DEFAULT 0, Top4 INTEGER DEFAULT 0, Bottom4 INTEGER DEFAULT 0, "
    "Left5 INTEGER DEFAULT 0, Right5 INTEGER DEFAULT 0, Top5 INTEGER DEFAULT 0, Bottom5 INTEGER DEFAULT 0, "
    "Left6 INTEGER DEFAULT 0, Right6 INTEGER DEFAULT 0, Top6 INTEGER DEFAULT 0, Bottom6 INTEGER DEFAULT 0, "
    "Left7 INTEGER DEFAULT 0, Right7 INTEGER DEFAULT 0, Top7 INTEGER DEFAULT 0, Bottom7 INTEGER DEFAULT 0, "
    "Left8 INTEGER DEFAULT 0, Right8 INTEGER DEFAULT 0, Top8 INTEGER DEFAULT 0, Bottom8 INTEGER DEFAULT 0, "
    "Left9 INTEGER DEFAULT 0, Right9 INTEGER DEFAULT 0, Top9 INTEGER DEFAULT 0, Bottom9 INTEGER DEFAULT 0, "
    "Left10 INTEGER DEFAULT 0, Right10 INTEGER DEFAULT 0, Top10 INTEGER DEFAULT 0, Bottom10 INTEGER DEFAULT 0, "
    "BMP BLOB";

// SongID through DBCount are read by position. AllSong has no FileName, and its WavSpeed comes
// before WavValue, the reverse of Song, so rows of the two tables do not line up by position.
constexpr std::string_view kAllSongColumns =
    "SongID TEXT COLLATE NOCASE UNIQUE, SrcCode TEXT COLLATE NOCASE, Name TEXT COLLATE NOCASE, "
    "Singer TEXT COLLATE NOCASE, Lang INTEGER DEFAULT 0, Type INTEGER DEFAULT 0, "
    "HC INTEGER DEFAULT 0, WordNum INTEGER DEFAULT 0, PY TEXT COLLATE NOCASE, "
    "DBCount INTEGER DEFAULT 0, "
    // read by name only
    "WavCount INTEGER DEFAULT 0, WavType INTEGER DEFAULT 0, WavSpeed INTEGER DEFAULT 0, "
    "WavValue INTEGER DEFAULT 0, AddDate DATETIME";

constexpr std::string_view kYYSongColumns = "SrcCode TEXT COLLATE NOCASE";

// The size in the template argument must match the number of entries: with fewer entries, the rest
// would be empty definitions.
constexpr std::array<TableDefinition, 7> kVenueTables = {{
    {"Song", kSongColumns},
    {"Singer", kSingerColumns},
    {"Setup", kSetupColumns},
    {"Menu", kMenuColumns},
    {"MenuB", kMenuColumns},
    {"AllSong", kAllSongColumns},
    {"YYSong", kYYSongColumns},
}};

// Listed once here so that DropLeftOvers in the rebuild can remake it after a job stopped past its
// swap; the "if not exists" lets it run on every open.
constexpr std::array<IndexDefinition, 1> kVenueIndexes = {{
    {"AllSongSrcCode", "AllSong", "SrcCode"},
}};

// The skin database reuses the venue database's definitions, so changing Setup, Menu or MenuB
// changes both databases.
constexpr std::array<TableDefinition, 3> kSkinTables = {{
    {"Setup", kSetupColumns},
    {"Menu", kMenuColumns},
    {"MenuB", kMenuColumns},
}};

}  // namespace

// No "if not exists" here: creating a table that already exists fails.
std::string TableDefinition::CreateSql() const {
  return "create table " + std::string(name) + " (" + std::string(columns) + ")";
}

std::string IndexDefinition::CreateSql() const {
  return "create index if not exists " + std::string(name) + " on " + std::string(table) + " (" +
         std::string(columns) + ")";
}

// The spans point at static arrays, so they stay valid for the program's whole life.
std::span<const TableDefinition> VenueTables() { return kVenueTables; }

std::span<const IndexDefinition> VenueIndexes() { return kVenueIndexes; }

std::span<const TableDefinition> SkinTables() { return kSkinTables; }

}  // namespace zr::records
