// Starting the player at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/ZRPlayer.desktop
// (~/.config when XDG_CONFIG_HOME is not set).
#pragma once

#include <filesystem>
#include <string>

namespace zr::system {

/// Where the player's autostart entry lives.
std::filesystem::path AutostartEntryPath();

/// The entry's text for starting `program` (Exec quoted as desktop entries quote arguments), with
/// ZR_PROGRAM_FOLDER set to `venue_folder` when one is given (through env), for a player that does
/// not live in its venue folder. Empty when a path cannot be written into an entry (it holds a
/// line break).
std::string AutostartEntryText(const std::string& program, const std::string& venue_folder = {});

/// With `on`, writes the entry that starts `program` at login on `venue_folder` (as above;
/// replacing the file whole); without, removes it. False when the entry cannot be written or
/// removed; a missing entry is already off.
bool SetStartAtLogin(bool on, const std::string& program, const std::string& venue_folder = {});

}  // namespace zr::system
