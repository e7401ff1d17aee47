// The installed venue folder as the installer records it in the registry, where the scanner and
// the other programs look for the installed system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zr::settings {

/// The installer's uninstall key and its value naming the installed folder.
inline constexpr char kInstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarvoKTV professional_is1\\";
inline constexpr char kInstallValue[] = "Inno Setup: App Path";

/// The recorded installed folder, nothing when none is recorded.
std::optional<std::string> InstalledFolder();

/// Records `folder` (absolute, without a trailing separator) as the installed folder. False when
/// the registry file cannot be written.
bool SetInstalledFolder(const std::filesystem::path& folder);

}  // namespace zr::settings
