#include "shared/container/container_file.h"

#include "platform/system/rename_no_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace zr::container {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

CContainerFile::~CContainerFile() { Close(); }

CContainerFile::CContainerFile(CContainerFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), read_(std::move(other.read_)) {}

CContainerFile& CContainerFile::operator=(CContainerFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    read_ = std::move(other.read_);
  }
  return *this;
}

bool CContainerFile::OpenRead(const std::filesystem::path& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  return true;
}

bool CContainerFile::OpenReadWrite(const std::filesystem::path& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  return true;
}

bool CContainerFile::Create(const std::filesystem::path& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

bool CContainerFile::OpenOrCreate(const std::filesystem::path& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

CContainerFile CContainerFile::Duplicate() const {
  CContainerFile copy;
  if (fd_ >= 0) copy.fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy.fd_ >= 0) copy.read_ = read_;
  return copy;
}

void CContainerFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::int64_t CContainerFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (fd_ < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const off_t at = static_cast<off_t>(offset + done);
    const ssize_t n = read_ ? read_(fd_, out + done, count - done, at) : ::pread(fd_, out + done, count - done, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool CContainerFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  if (fd_ < 0) return false;
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool CContainerFile::Resize(std::uint64_t length) {
  return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

std::int64_t CContainerFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool CContainerFile::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

CAtomicOutput::CAtomicOutput(std::filesystem::path target) : target_(std::move(target)) {
  temporary_ = target_;
  temporary_ += ".part";
}

CAtomicOutput::~CAtomicOutput() {
  if (committed_) return;
  // Removed while still locked, so that it is this writer's file that goes.
  if (file_.IsOpen()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
  file_.Close();
}

bool CAtomicOutput::Create() {
  // Locked while it is written, so that a page cleaning up a killed run's part files leaves it
  // alone; a part file removed before it was locked is made again. Another writer of the same
  // target holds its part file for as long as it writes: this one then fails rather than spoil
  // that file. A cleaner holds one only for a moment.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!file_.OpenOrCreate(temporary_)) return false;
    struct stat held {};
    struct stat named {};
    if (::flock(file_.Descriptor(), LOCK_EX | LOCK_NB) == 0 && ::fstat(file_.Descriptor(), &held) == 0 &&
        ::lstat(temporary_.c_str(), &named) == 0 && SameFile(held, named) && S_ISREG(held.st_mode) &&
        file_.Resize(0)) {
      return true;
    }
    file_.Close();
  }
  return false;
}

bool CAtomicOutput::Commit() {
  commitError_.clear();
  if (!file_.IsOpen() || !file_.Sync()) {
    commitError_ = std::make_error_code(std::errc::io_error);
    return false;
  }
  // Renamed while still locked: the part file is never free for a cleaner before it has its name.
  std::error_code error;
  if (noReplace_) {
    system::RenameNoReplace(temporary_, target_, error);
  } else {
    std::filesystem::rename(temporary_, target_, error);
  }
  if (error) {
    commitError_ = error;
    std::filesystem::remove(temporary_, error);
    file_.Close();
    return false;
  }
  file_.Close();
  committed_ = true;
  return true;
}

std::size_t RemoveAbandonedPartFiles(const std::filesystem::path& folder, std::string_view extension) {
  const std::string suffix = std::string(extension) + ".part";
  std::size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer holds its lock until the file has its real name; only a killed run's file is free.
    struct stat held {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(it->path().c_str(), &named) == 0 && SameFile(held, named) && ::unlink(it->path().c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace zr::container
