// Where the player program of this installation is, for the entry that starts it at login.
#pragma once

#include <filesystem>

namespace zr::admin {

/// The player program that belongs with the program running from `running_folder`: ZRPlayer
/// beside it (the programs installed side by side), else, when the running program lies inside a
/// build tree (an enclosing folder holds CMakeCache.txt), that tree's player/ZRPlayer. Empty when
/// neither is an executable file.
std::filesystem::path FindPlayerProgram(const std::filesystem::path& running_folder);

/// FindPlayerProgram for the running program's folder.
std::filesystem::path InstalledPlayerProgram();

}  // namespace zr::admin
