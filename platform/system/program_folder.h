// Where the venue's files live, and how paths written on the venue's Windows PCs find files here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zr::system {

/// The venue folder with a trailing '/': $ZR_PROGRAM_FOLDER when set, else the executable's folder.
std::string ProgramFolder();

/// Turns a path stored by the Windows programs ("D:\Songs\a.zrv", "Song\x.zrd") into a local path:
/// backslashes become '/', a drive "X:" becomes the folder given by $ZR_DRIVE_X (else "/mnt/x"),
/// and a relative path stays relative. Paths already in local form pass through unchanged.
std::string MapStoredPath(std::string_view stored);

/// The existing file or folder whose path matches `path` when letter case is ignored, component by
/// component (Windows compares names without case); `path` itself when it exists; empty when none.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& path);

}  // namespace zr::system
