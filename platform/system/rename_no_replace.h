// Moving a file to a new name without ever replacing a file that already has that name (the
// rename of Windows, which fails on a taken name; POSIX rename silently replaces it).
#pragma once

#include <filesystem>
#include <system_error>

namespace zr::system {

/// Renames `from` to `to` unless `to` exists. On success `error` is cleared and true returned;
/// a taken name gives false with std::errc::file_exists, and both files are left as they were.
/// Uses renameat2(RENAME_NOREPLACE); where the file system refuses that flag, a hard link to the
/// new name followed by removing the old one (link fails on a taken name the same way).
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error);

}  // namespace zr::system
