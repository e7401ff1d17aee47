// Runs a piece of a test in a child process that the file system's permissions apply to: tests
// run as root here, and a folder of mode 000 stops no root process. The child drops to the
// user and group 65534 when it is root; an unprivileged test process needs no change.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace zr::testing {

/// What `work` returned in the unprivileged child; nothing when the child could not drop its
/// privileges or did not end normally.
inline std::optional<std::string> RunUnprivileged(const std::function<std::string()>& work) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    const std::string out = work();
    std::size_t written = 0;
    while (written < out.size()) {
      const ssize_t n = ::write(pipeEnds[1], out.data() + written, out.size() - written);
      if (n <= 0) ::_exit(4);
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no destructors, no atexit handlers of the parent's objects
  }
  ::close(pipeEnds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace zr::testing
