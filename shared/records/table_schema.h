// The tables of the venue database Tarvo.dat and of the skin databases, in one place. Column
// order matters: "select * from Song" is read by position for its first sixteen columns and
// "select * from AllSong" for its first ten. Text compares without case, dates are text
// "YYYY-MM-DD HH:MM:SS", long binary values are BLOBs, and the autonumbers SingerID and MenuID
// are never reused.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zr::records {

struct TableDefinition {
  std::string_view name;
  std::string_view columns;  // the column definitions, in table order

  /// "create table <name> (<columns>)".
  std::string CreateSql() const;
};

/// An index of a table; made when missing, so an older file gains it on first use.
struct IndexDefinition {
  std::string_view name;
  std::string_view table;
  std::string_view columns;

  /// "create index if not exists <name> on <table> (<columns>)".
  std::string CreateSql() const;
};

/// Every table of Tarvo.dat: Song, Singer, Setup, Menu, MenuB, AllSong, YYSong.
std::span<const TableDefinition> VenueTables();

/// The indexes of Tarvo.dat: AllSong(SrcCode), which the library import looks every code up by.
std::span<const IndexDefinition> VenueIndexes();

/// The tables of a skin database: Setup (with its row "skin"), Menu and MenuB.
std::span<const TableDefinition> SkinTables();

}  // namespace zr::records
