/*
 * Reads and writes the installed folder as a string value under the local-machine registry root,
 * using the key and value names from the header.
 */
#include "shared/settings/install_folder.h"

#include "platform/system/registry.h"

namespace zr::settings {

std::optional<std::string> InstalledFolder() {
  return system::ReadRegistryString(system::RegistryRoot::kLocalMachine, kInstallKey, kInstallValue);
}

bool SetInstalledFolder(const std::filesystem::path& folder) {
  return system::WriteRegistryString(system::RegistryRoot::kLocalMachine, kInstallKey, kInstallValue,
                                     folder.string());
}

}  // namespace zr::settings
