// Where the venue's files live, and how paths written on the venue's Windows PCs find files here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zr::system {

/// The venue folder with a trailing '/': $ZR_PROGRAM_FOLDER when set, else the executable's folder.
std::string ProgramFolder();

/// Whether a stored path is in Windows form: it begins with a drive ("D:") or with "\\".
bool IsWindowsStoredPath(std::string_view stored);

/// Turns a path stored by the Windows programs ("D:\Songs\a.zrv", "Song\x.zrd") into a local path:
/// a drive "X:" becomes the folder given by $ZR_DRIVE_X (else "/mnt/x") and its backslashes '/';
/// a relative path has its backslashes turned into '/' and stays relative. An absolute local path
/// ("/songs/a\b.mpg") passes through unchanged: a backslash is a character of a Linux name.
std::string MapStoredPath(std::string_view stored);

/// What a lookup found out about a path.
enum class PathState {
  kFound,       ///< the path, or one that differs from it only in letter case, exists
  kMissing,     ///< known not to exist: some folder on the way was read and holds no such name
  kUnreadable,  ///< cannot tell: a folder on the way cannot be searched or listed
};

/// What a path names, as stat (following links) sees it.
enum class PathKind { kNone, kFile, kFolder, kOther };

struct PathLookup {
  PathState state = PathState::kMissing;
  std::filesystem::path path;  ///< when found: the existing path, spelt as the disk spells it
  PathKind kind = PathKind::kNone;

  bool Found() const { return state == PathState::kFound; }
  bool IsFile() const { return state == PathState::kFound && kind == PathKind::kFile; }
};

/// Looks `path` up as Windows would: component by component, a name that does not exist as
/// given matches a name of its folder that differs only in letter case (ASCII letters, names
/// read as UTF-8, or as GBK when they are no UTF-8). The exact name wins over case variants; of
/// several variants the first in byte order. Each folder's case-folded listing is kept and read
/// again when the folder's modification time changes, so repeated lookups in one big folder cost
/// about one stat each.
PathLookup LookUpIgnoringCase(const std::filesystem::path& path);

/// The existing file or folder whose path matches `path` when letter case is ignored (see
/// LookUpIgnoringCase); empty when there is none or it cannot be told.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& path);

}  // namespace zr::system
