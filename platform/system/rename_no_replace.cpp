#include "platform/system/rename_no_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace zr::system {

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error) {
  error.clear();
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  const int renameError = errno;
  // EINVAL / ENOSYS: the file system (or kernel) has no no-replace rename; link is atomic on a
  // taken name as well. Any other errno is the rename's own answer.
  if (renameError != EINVAL && renameError != ENOSYS) {
    error.assign(renameError, std::generic_category());
    return false;
  }
  if (::link(from.c_str(), to.c_str()) != 0) {
    error.assign(errno, std::generic_category());
    return false;
  }
  if (::unlink(from.c_str()) != 0) {
    // Both names now hold the file; take the new one back so the call does nothing half.
    error.assign(errno, std::generic_category());
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

}  // namespace zr::system
