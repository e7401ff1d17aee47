// The skins of the venue: files "*.zr?" in the folder Skin/ of the program folder. A ".zrn" file
// is a skin database (a database with the venue's password, holding its display name and the
// menu tables); a ".zrf" file is listed under its title and never opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"

namespace zr::player {

enum SkinKind : std::int32_t { SkinKindDatabase = 0, SkinKindFile = 1 };

/// One entry of the skin list.
struct SkinEntry {
  static constexpr std::size_t kTextUnits = 64;  // both texts, terminator included

  std::u16string DisplayName;
  std::u16string FileName;  // with extension, no folder
  std::int32_t Kind = SkinKindDatabase;
  bool operator==(const SkinEntry&) const = default;
};

/// A skin database as the selection screen holds it open: its connection and the recordset on it.
struct SkinDatabase {
  CAdoConnection Connection;
  CAdoRecordset Recordset;
  std::filesystem::path File;  // the file Connection has open; empty when closed

  SkinDatabase() { Recordset.SetConnection(&Connection); }
  void Close() {
    Recordset.Close();
    Connection.Close();
    File.clear();
  }
};

/// At most this many skins are listed: the first by file name.
inline constexpr std::size_t kMaxSkins = 20;

/// The folder Skin/ of the program folder, as it is spelled on disk.
std::filesystem::path SkinFolderPath();

/// The kind a skin file's name gives by its extension, without regard to case; nothing for
/// other names.
std::optional<SkinKind> SkinKindOf(std::u16string_view fileName);

/// True when the two file names are equal without regard to (ASCII) case.
bool SameFileName(std::u16string_view a, std::u16string_view b);

/// The names of the "*.zr?" files (any case) in `folder`, sorted by name without regard to case.
std::vector<std::u16string> SkinFileNames(const std::filesystem::path& folder);

class SkinsAhead;

/// Lists the skins of `folder` in name order, at most kMaxSkins: databases that open with
/// `password` and hold a name row, and every ".zrf" file. Names too long for an entry are left
/// out (the settings could not name them). A database `ahead` opened already is not opened again.
/// `skin` is closed, then holds the first listed database named `keepOpen` (SameFileName), left
/// open so that loading the current skin next costs no second key derivation.
std::vector<SkinEntry> ListSkins(const std::filesystem::path& folder,
                                 std::span<const std::u16string> fileNames, std::unique_ptr<SkinDatabase>& skin,
                                 std::string_view password, std::u16string_view keepOpen = {},
                                 SkinsAhead* ahead = nullptr);

}  // namespace zr::player
