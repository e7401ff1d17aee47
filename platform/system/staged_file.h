// An output file that appears under its name only once it is complete: it is written beside the
// target and renamed over it, so a failed write (a full disk) leaves neither a half-written file
// nor a damaged older one.
#pragma once

#include <filesystem>
#include <system_error>

namespace zr::system {

class CStagedFile {
 public:
  explicit CStagedFile(std::filesystem::path target);
  /// Removes the staged file unless it was committed.
  ~CStagedFile();
  CStagedFile(const CStagedFile&) = delete;
  CStagedFile& operator=(const CStagedFile&) = delete;

  /// Where to write: a name beside the target, unique to this process.
  const std::filesystem::path& Path() const { return staging_; }
  /// Renames the written file to the target, replacing one that is there. False (`error` set)
  /// when that fails; the staged file is then removed as well.
  bool Commit(std::error_code& error);

 private:
  std::filesystem::path target_;
  std::filesystem::path staging_;
  bool committed_ = false;
};

}  // namespace zr::system
