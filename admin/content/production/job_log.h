// A job file of the production pages (error.txt ...): opened for appending, created when missing,
// each line written whole as UTF-16LE text without a byte-order mark.
#pragma once

#include <filesystem>
#include <string_view>

namespace zr::admin {

class CJobLog {
 public:
  CJobLog() = default;
  ~CJobLog();
  CJobLog(const CJobLog&) = delete;
  CJobLog& operator=(const CJobLog&) = delete;

  /// Opens (or creates) `path` for appending; false when it cannot, and then the log stays closed.
  bool Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  /// Appends `line` (with its own line end) in one write; nothing when closed.
  bool Append(std::u16string_view line);

 private:
  int fd_ = -1;
};

}  // namespace zr::admin
