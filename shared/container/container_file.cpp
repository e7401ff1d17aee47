#include "shared/container/container_file.h"

#include "platform/system/rename_no_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace zr::container {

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
  const bool created = file_.IsOpen();
  file_.Close();
  if (created) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

bool CAtomicOutput::Create() { return file_.Create(temporary_); }

bool CAtomicOutput::Commit() {
  commitError_.clear();
  if (!file_.IsOpen() || !file_.Sync()) {
    commitError_ = std::make_error_code(std::errc::io_error);
    return false;
  }
  file_.Close();
  std::error_code error;
  if (noReplace_) {
    system::RenameNoReplace(temporary_, target_, error);
  } else {
    std::filesystem::rename(temporary_, target_, error);
  }
  if (error) {
    commitError_ = error;
    std::filesystem::remove(temporary_, error);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace zr::container
