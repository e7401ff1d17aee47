// A depth-first walk of a folder tree that hands every file and folder to its subclass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zr::scanner {

class CBrowseDir {
 public:
  virtual ~CBrowseDir() = default;

  /// Takes `folder` as the root of the walk (a '/' is added when it lacks one). False when the
  /// folder cannot be listed.
  bool SetRootFolder(std::string_view folder);
  const std::string& RootFolder() const { return rootFolder_; }

  /// Walks the tree below `folder` (a path ending in '/'): first the files of the folder whose
  /// names match `pattern` ("*.*" matches every name, as on Windows), then each sub-folder,
  /// announced by OnFolderFound and walked in turn. Names come in byte order. Only regular
  /// files are files: symbolic links are neither taken nor followed, and pipes, sockets and
  /// devices are passed over. A folder that cannot be listed whole is walked
  /// no further and noted in UnreadableFolders. False as soon as a handler or a deeper walk
  /// returns false.
  bool WalkFolder(const std::string& folder, std::string_view pattern);

  /// The folders (paths ending in '/') that the walks so far could not list, in walk order.
  const std::vector<std::string>& UnreadableFolders() const { return unreadableFolders_; }

  /// A file of the folder being walked; return false to end the walk.
  virtual bool OnFileFound(const std::string& name) = 0;
  /// A sub-folder about to be walked (path ending in '/', the parent's path, its name); also
  /// called by the scan for the root itself with an empty parent and name.
  virtual void OnFolderFound(const std::string& path, const std::string& parent, const std::string& name) = 0;

 private:
  std::string rootFolder_;
  std::vector<std::string> unreadableFolders_;
};

/// `folder` with a '/' at its end.
std::string WithTrailingSlash(std::string_view folder);

}  // namespace zr::scanner
