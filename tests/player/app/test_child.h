// This test program started again in a child process that runs one test of its own: for checks
// that need a process of their own (a signal, Qt's screens read once per process). The child
// says it is ready through a pipe. Header only.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/test_probes.h"

namespace zr::player::testing {

class TestChild {
 public:
  /// Runs only `test` in the child, with `variables` set and, in `readyVariable`, the number of
  /// the pipe's write end the child writes a byte to once it is ready.
  TestChild(const std::string& test, const std::vector<std::pair<std::string, std::string>>& variables,
            const std::string& readyVariable) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
      ::setenv(readyVariable.c_str(), std::to_string(ready[1]).c_str(), 1);
      const std::string filter = "--gtest_filter=" + test;
      ::execl("/proc/self/exe", "zr_player_tests", filter.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    readyFd_ = ready[0];
  }
  ~TestChild() {
    if (readyFd_ >= 0) ::close(readyFd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;

  pid_t Pid() const { return pid_; }
  /// Waits for the child's byte; false when it ended (or never started) first.
  bool WaitReady() {
    char byte = 0;
    return pid_ > 0 && ::read(readyFd_, &byte, 1) == 1;
  }
  /// The wait status once the child ended within `limit`; nothing when it did not (the
  /// destructor kills it).
  std::optional<int> WaitForEnd(std::chrono::milliseconds limit) {
    int status = 0;
    if (pid_ <= 0 || !media::WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit))
      return std::nullopt;
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int readyFd_ = -1;
};

}  // namespace zr::player::testing
