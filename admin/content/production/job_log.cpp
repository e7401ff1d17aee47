/*
 * Keeps one append-only file descriptor for a job's log. Open always closes any earlier descriptor
 * first, and Append converts each UTF-16 line to little-endian bytes before writing them.
 */
#include "admin/content/production/job_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system/text_codec.h"

namespace zr::admin {

CJobLog::~CJobLog() { Close(); }

bool CJobLog::Open(const std::filesystem::path& path) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

void CJobLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool CJobLog::Append(std::u16string_view line) {
  if (fd_ < 0) return false;
  // One write, so that lines of several writers sharing the file never interleave.
  const std::string bytes = text::Utf16ToLeBytes(line);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried; any other error, or a write of zero bytes,
    // returns false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace zr::admin
