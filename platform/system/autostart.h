// Starting the player at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/ZRPlayer.desktop
// (~/.config when XDG_CONFIG_HOME is not set).
#pragma once

#include <filesystem>
#include <string>

namespace zr::system {

/// Where the player's autostart entry lives.
std::filesystem::path AutostartEntryPath();

/// The entry's text for starting `program` (Exec quoted as desktop entries quote arguments).
/// Empty when the path cannot be written into an entry (it holds a line break).
std::string AutostartEntryText(const std::string& program);

/// With `on`, writes the entry that starts `program` at login (replacing the file whole); without,
/// removes it. False when the entry cannot be written or removed; a missing entry is already off.
bool SetStartAtLogin(bool on, const std::string& program);

}  // namespace zr::system
