/*
 * Writes a whole file by gathering the caller's byte parts into one iovec list and writing them
 * with writev into a ".part" file beside the target. Only after every byte is written and the
 * close succeeds is that file renamed over the target. Any failure removes the temporary file and
 * leaves `error` set. DescribeWriteError turns full-disk and quota errors into a message for the
 * user.
 */
#include "platform/system/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace zr::system {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// Writes every byte of `iov` (which it consumes) to `fd`, going on after short writes.
bool WriteAll(int fd, std::vector<iovec>& iov, std::error_code& error) {
  std::size_t first = 0;
  while (first < iov.size()) {
    // writev accepts at most IOV_MAX entries per call, so longer lists go out in batches.
    const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
    const ssize_t n = ::writev(fd, iov.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = LastError();
      return false;
    }
    // A write that stores nothing is reported as an I/O error, so the loop cannot spin forever.
    if (n == 0) {
      error = std::make_error_code(std::errc::io_error);
      return false;
    }
    auto left = static_cast<std::size_t>(n);
    while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
    if (left > 0) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::filesystem::path& file, std::span<const std::span<const std::uint8_t>> parts,
                        std::error_code& error) {
  error.clear();
  std::filesystem::path temporary = file;
  temporary += ".part";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = LastError();
    return false;
  }
  std::vector<iovec> iov;
  iov.reserve(parts.size());
  for (const auto& part : parts) {
    // Empty parts get no entry, so they never count toward the IOV_MAX batches.
    if (!part.empty()) iov.push_back({const_cast<std::uint8_t*>(part.data()), part.size()});
  }
  bool ok = WriteAll(fd, iov, error);
  // close reports what a delayed write could not store (on network file systems, for one).
  if (::close(fd) != 0 && ok) {
    error = LastError();
    ok = false;
  }
  if (ok) {
    // The rename happens only after the close, so the target is never replaced by a file whose
    // delayed write failed.
    std::filesystem::rename(temporary, file, error);
    ok = !error;
  }
  if (!ok) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  return ok;
}

std::string DescribeWriteError(const std::error_code& error) {
  const std::error_condition cause = error.default_error_condition();
  if (cause == std::errc::no_space_on_device || cause == std::error_condition(EDQUOT, std::generic_category()))
    return "磁盘空间不足";
  return error.message();
}

}  // namespace zr::system
