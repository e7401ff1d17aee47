#include "scanner/scan/browse_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace zr::scanner {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool Matches(std::string_view pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  return ::fnmatch(std::string(pattern).c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

enum class Kind { kFile, kFolder, kOther };

// Only regular files are files: a link could lead back into the tree or out of it, and a pipe,
// a socket or a device named like a video is no song (opening a pipe waits for a writer).
Kind KindOf(DIR* dir, const dirent* entry) {
  unsigned char type = entry->d_type;
  if (type == DT_UNKNOWN) {
    struct stat status {};
    if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kOther;
    if (S_ISDIR(status.st_mode)) return Kind::kFolder;
    return S_ISREG(status.st_mode) ? Kind::kFile : Kind::kOther;
  }
  if (type == DT_DIR) return Kind::kFolder;
  return type == DT_REG ? Kind::kFile : Kind::kOther;
}

}  // namespace

std::string WithTrailingSlash(std::string_view folder) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  return out;
}

bool CBrowseDir::SetRootFolder(std::string_view folder) {
  rootFolder_ = WithTrailingSlash(folder);
  return DirHandle(::opendir(rootFolder_.c_str())) != nullptr;
}

bool CBrowseDir::WalkFolder(const std::string& folder, std::string_view pattern) {
  std::vector<std::string> files, folders;
  {
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) {
      // Gone since it was listed: nothing to note. Any other failure leaves its songs unknown.
      if (errno != ENOENT) unreadableFolders_.push_back(folder);
      return true;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno == 0) break;
        // A listing cut short: the names it gave are not the folder's songs.
        unreadableFolders_.push_back(folder);
        return true;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      switch (KindOf(dir.get(), entry)) {
        case Kind::kFile:
          if (Matches(pattern, name)) files.push_back(name);
          break;
        case Kind::kFolder:
          folders.push_back(name);
          break;
        case Kind::kOther:
          break;
      }
    }
  }
  // Listings come in name order, as on the venue's NTFS disks, not in the hash order of the
  // Linux file system: song numbers are given in walk order.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : files) {
    if (!OnFileFound(name)) return false;
  }
  for (const std::string& name : folders) {
    const std::string path = folder + name + "/";
    OnFolderFound(path, folder, name);
    if (!WalkFolder(path, pattern)) return false;
  }
  return true;
}

}  // namespace zr::scanner
