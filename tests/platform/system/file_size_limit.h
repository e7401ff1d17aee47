// Makes writes fail as on a full disk: while a FileSizeLimit lives, no write may take any file of
// the process past `bytes` (the kernel refuses it with EFBIG), root included. Keep test output
// out of its scope: the standard output may be a file too.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace zr::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The signal a write past the limit raises would end the process.
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  /// Whether the limit could be set.
  bool Active() const { return active_; }

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = SIG_DFL;
  bool active_ = false;
};

}  // namespace zr::testing
