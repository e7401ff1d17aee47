// The Setup table's settings rows: the extra song folders ("path", one row each, in list
// order), the three settings records ("win", "key", "other") and the stored pictures ("back",
// "back2"). Writes that replace rows run in one transaction: on failure the old rows stay.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/settings_records.h"

namespace zr {
class CAdoConnection;
}

namespace zr::records {

/// Everything the Other page edits and the player reads at start.
struct PlayerSettings {
  std::vector<std::u16string> Folders;  // the "path" rows, in table order
  MenuWindowSettings Window;
  KeyMapSettings Keys;
  OtherSettings Other;

  bool operator==(const PlayerSettings&) const = default;
};

/// Reads the settings rows; a missing or unreadable row leaves its defaults, a stored value
/// shorter than its record keeps the defaults of the rest.
PlayerSettings LoadPlayerSettings(CAdoConnection& connection);

/// The folder texts of the "path" rows in table order (their UTF-16LE bytes decoded).
std::vector<std::u16string> LoadSongFolderRows(CAdoConnection& connection);

/// Replaces the rows "path", "win", "key" and "other" with `settings` in one transaction: slot
/// KeySpare is stored as 0, the reserved bytes of "other" as zeros and an empty skin file as
/// "JD_gb.zrn". False (and the former rows kept) when anything fails, and when the recording
/// folder does not fit its record (RecordingFolderFits): it is never stored cut.
bool SavePlayerSettings(CAdoConnection& connection, const PlayerSettings& settings);

/// Replaces the row "other" alone (the player's write-back after a skin change); refuses a
/// recording folder that does not fit, as SavePlayerSettings does.
bool SaveOtherSettings(CAdoConnection& connection, const OtherSettings& other);

/// The defaults of the three records with `current`'s folder list kept.
PlayerSettings RestoreDefaults(const PlayerSettings& current);

/// Whether `folder` fits the settings record's recording folder whole (at most 127 units).
bool RecordingFolderFits(std::u16string_view folder);

/// Whether the recording folder exists (checked before a save when recording is enabled).
bool RecordingFolderExists(std::u16string_view folder);

/// Replaces the row `key` ("back" or "back2") with the whole bytes of `picture`. False, with
/// the former row kept, when the file cannot be read or the table not written.
bool StorePicture(CAdoConnection& connection, std::u16string_view key,
                  const std::filesystem::path& picture);

/// The bytes of the first row `key`; empty when there is none.
std::vector<std::uint8_t> LoadSetupValue(CAdoConnection& connection, std::u16string_view key);

}  // namespace zr::records
