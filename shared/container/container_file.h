// A file opened for positioned reads and writes (pread/pwrite), closed by its destructor. Several
// threads may read one open file at once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace zr::container {

class CContainerFile {
 public:
  /// pread(2) as ReadAt calls it: bytes read, or -1 with errno set.
  using PositionedRead = std::function<ssize_t(int fd, void* buffer, std::size_t count, off_t offset)>;

  CContainerFile() = default;
  ~CContainerFile();
  CContainerFile(CContainerFile&& other) noexcept;
  CContainerFile& operator=(CContainerFile&& other) noexcept;
  CContainerFile(const CContainerFile&) = delete;
  CContainerFile& operator=(const CContainerFile&) = delete;

  /// Opens an existing file for reading.
  bool OpenRead(const std::filesystem::path& path);
  /// Opens an existing file for reading and writing.
  bool OpenReadWrite(const std::filesystem::path& path);
  /// Creates (or empties) a file for reading and writing.
  bool Create(const std::filesystem::path& path);
  /// Opens a file for reading and writing, created when missing, its content kept.
  bool OpenOrCreate(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  /// The open file's descriptor, -1 when none.
  int Descriptor() const { return fd_; }
  /// A second handle on the same open file (dup), for another thread. It reads the file this one
  /// opened even after the path has been renamed over or removed. Closed when nothing is open.
  CContainerFile Duplicate() const;

  /// Test seam: ReadAt calls `read` instead of pread (an empty function restores pread). The
  /// replacement is kept by Duplicate, so the handles of every thread reading one file share it.
  void SetPositionedRead(PositionedRead read) { read_ = std::move(read); }

  /// Reads up to `count` bytes at `offset`, retrying short reads; the bytes read (fewer only at the
  /// end of the file), or -1 on an error.
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;
  /// Writes all `count` bytes at `offset`; false on any error or short write.
  bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
  /// Sets the file's length (growing with zero bytes).
  bool Resize(std::uint64_t length);
  /// The file's size, or -1.
  std::int64_t Size() const;
  /// Flushes written data to the disk.
  bool Sync();

 private:
  int fd_ = -1;
  PositionedRead read_;
};

/// A file written under a temporary name beside its target and renamed over the target only when
/// Commit is called; otherwise the temporary file is removed, so no half-written file is left.
class CAtomicOutput {
 public:
  explicit CAtomicOutput(std::filesystem::path target);
  ~CAtomicOutput();
  CAtomicOutput(const CAtomicOutput&) = delete;
  CAtomicOutput& operator=(const CAtomicOutput&) = delete;

  /// Creates the temporary file "<target>.part", or takes over the one a killed run left, and
  /// holds a lock on it until Commit or the end; false when it cannot be created or another
  /// writer holds it.
  bool Create();
  CContainerFile& File() { return file_; }
  /// Makes Commit refuse to replace a file that already has the target's name.
  void SetNoReplace(bool on) { noReplace_ = on; }
  /// Flushes the temporary file, renames it over the target and closes it.
  bool Commit();
  /// Why the last Commit failed (std::errc::file_exists: the name was taken, with SetNoReplace).
  std::error_code CommitError() const { return commitError_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  CContainerFile file_;
  bool committed_ = false;
  bool noReplace_ = false;
  std::error_code commitError_;
};

/// Removes the part files of `extension`'s targets ("<name><extension>.part") in `folder` that
/// no writer holds: those a killed run left. The number removed.
std::size_t RemoveAbandonedPartFiles(const std::filesystem::path& folder, std::string_view extension);

}  // namespace zr::container
