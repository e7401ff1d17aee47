/*
 * Starts a program with posix_spawn and no shell. Its standard input is /dev/null, and its
 * standard output and error go to two pipes. The code then polls both pipes and the optional stop
 * descriptor until both pipes close. Output is split into lines for the callback, and error text
 * is gathered into the result. On a stop, or when an unfinished line passes the limit, the child
 * gets SIGTERM. The child is then reaped and its exit status recorded.
 */
#include "platform/system/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace zr::system {
namespace {

// A file descriptor closed with its owner.
class Fd {
 public:
  Fd() = default;
  // Owns fd_, which is -1 for none. Moving passes ownership, and Reset closes the old descriptor
  // before taking the new one.
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~Fd() { Reset(); }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  // O_CLOEXEC keeps the pipe ends out of the child. The copies that dup2 puts on descriptors 1 and
  // 2 do not carry the flag, so only those reach the program.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
  return true;
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, int stopFd,
                     const std::function<void(std::string_view)>& onLine, std::size_t maxLineLength) {
  ChildResult result;
  Fd outRead, outWrite, errRead, errWrite;
  if (argv.empty() || !MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
    result.errorText = "cannot make pipes";
    return result;
  }
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, outWrite.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, errWrite.Get(), STDERR_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The parent blocks SIGTERM to read it from a signalfd; the child starts with nothing blocked.
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&setup.attributes, &empty);
  // SIGTERM and SIGINT return to their default actions in the child, so a handler the parent set
  // does not carry over.
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attributes, args.data(), environ);
  // The parent's write ends close right after the spawn. Each read end then reports end of file
  // once the child, and anything it started, close their copies.
  outWrite.Reset();
  errWrite.Reset();
  if (spawned != 0) {
    result.errorText = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  result.started = true;

  std::string pending;
  std::array<char, 4096> buffer;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    // poll ignores a descriptor of -1, so a closed stream or a negative stopFd drops out of the
    // set.
    std::array<pollfd, 3> fds{{{outOpen ? outRead.Get() : -1, POLLIN, 0},
                               {errOpen ? errRead.Get() : -1, POLLIN, 0},
                               {stopFd, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The stop is checked before any output is read, and it is not consumed, so the caller's
    // descriptor stays readable.
    if (stopFd >= 0 && (fds[2].revents & POLLIN)) {
      result.stopped = true;
      break;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(outRead.Get(), buffer.data(), buffer.size());
      if (n <= 0) {
        outOpen = false;
      } else {
        pending.append(buffer.data(), static_cast<std::size_t>(n));
        // Every whole line first, then what is left moved to the front once.
        std::size_t start = 0, newline;
        while ((newline = pending.find('\n', start)) != std::string::npos) {
          // Each line is passed without its '\n', as a view into pending that stays valid only for
          // the call.
          onLine(std::string_view(pending).substr(start, newline - start));
          start = newline + 1;
        }
        pending.erase(0, start);
        // Only the unfinished line is left in pending. Example: with maxLineLength 10, the chunk
        // "abc\n0123456789AB" gives "abc" to onLine and leaves 12 bytes, so the child is stopped.
        if (pending.size() > maxLineLength) {
          result.stopped = true;
          break;
        }
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(errRead.Get(), buffer.data(), buffer.size());
      if (n <= 0) errOpen = false;
      else if (result.errorText.size() < 65536) result.errorText.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  // Output that ends without a final newline still reaches onLine as a last line.
  if (!pending.empty() && !result.stopped) onLine(pending);
  if (result.stopped) ::kill(pid, SIGTERM);
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the child is reaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace zr::system
