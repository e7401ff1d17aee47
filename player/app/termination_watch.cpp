/*
 * Turns SIGTERM and SIGINT into a byte on a socket pair, which a Qt socket notifier reads on the
 * UI thread before calling onTerminate_. The same handler writes to a pipe watched by a deadline
 * thread. That thread arms a deadline on the first byte and ends the process with _exit when the
 * deadline passes or a second signal comes. The destructor sends the thread an end byte instead,
 * joins it, and closes every descriptor. The descriptors live in globals because the signal
 * handler can reach nothing else.
 */
#include "player/app/termination_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

namespace {

// The write ends the handler wakes the UI thread and the deadline thread through. A signal
// handler can reach nothing but a plain global.
int g_signalWriteFd = -1;
int g_signalReadFd = -1;
int g_deadlineWriteFd = -1;

// The byte value lets the deadline thread tell a signal from the destructor's end marker.
constexpr char kSignalled = 1;
constexpr char kEnded = 0;

// The handler only calls write, which POSIX allows in a signal handler. A descriptor still at -1
// is skipped.
void OnSignal(int) {
  for (int fd : {g_signalWriteFd, g_deadlineWriteFd}) {
    if (fd >= 0) {
      [[maybe_unused]] const auto written = ::write(fd, &kSignalled, 1);
    }
  }
}

// Waits for the first signal; from then on the orderly end has kOrderlyEndLimit, and a second
// signal ends the process at once.
void WatchDeadline(int readFd) {
  char byte = kEnded;
  // A failed read, or the destructor's end marker before any signal, ends the thread without
  // arming a deadline.
  if (::read(readFd, &byte, 1) != 1 || byte == kEnded) return;
  const auto deadline = std::chrono::steady_clock::now() + CTerminationWatch::kOrderlyEndLimit;
  for (;;) {
    // The time left is recomputed on each turn, so a poll that was interrupted waits only for the
    // remainder.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{readFd, POLLIN, 0};
    // Once the deadline has passed, poll is skipped and ready is 0, which takes the timeout
    // branch.
    const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0) continue;  // interrupted
    if (ready > 0) {
      // Within the deadline, only the end marker lets the thread return. Another signal byte, or a
      // failed read, falls through to the forced exit.
      if (::read(readFd, &byte, 1) == 1 && byte == kEnded) return;
      std::fputs("ZRPlayer: stopped again; ending at once\n", stderr);
    } else {
      std::fputs("ZRPlayer: did not end in time after the stop request; ending at once\n", stderr);
    }
    ::_exit(CTerminationWatch::kForcedExitCode);
  }
}

}  // namespace

CTerminationWatch::CTerminationWatch(std::function<void()> onTerminate) : onTerminate_(std::move(onTerminate)) {
  int fds[2];
  // If the socket pair cannot be made, no handler, notifier or thread is set up. The destructor
  // then finds nothing to stop and only -1 descriptors.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  g_signalWriteFd = fds[0];
  g_signalReadFd = fds[1];
  int deadline[2];
  // Without the pipe there is no deadline thread; g_deadlineWriteFd stays -1 and the handler skips
  // it.
  if (::pipe2(deadline, O_CLOEXEC) == 0) {
    g_deadlineWriteFd = deadline[1];
    // The thread owns the read end and closes it itself. The write end is closed by the destructor
    // after the join.
    deadline_ = std::thread([readFd = deadline[0]] {
      WatchDeadline(readFd);
      ::close(readFd);
    });
  }
  notifier_ = std::make_unique<QSocketNotifier>(g_signalReadFd, QSocketNotifier::Read);
  // Each activation takes one byte off the socket and runs onTerminate_ on the thread that made
  // this watch.
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    [[maybe_unused]] auto read = ::read(g_signalReadFd, &byte, 1);
    if (onTerminate_) onTerminate_();
  });
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by the signal resume rather than fail.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

CTerminationWatch::~CTerminationWatch() {
  // The default handlers return first, so no signal can write to the descriptors while they are
  // being closed.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  notifier_.reset();
  if (deadline_.joinable()) {
    // The end marker wakes the thread, whether it is in its first read or in its poll, and makes
    // it return.
    [[maybe_unused]] const auto written = ::write(g_deadlineWriteFd, &kEnded, 1);
    deadline_.join();
  }
  // Each global goes back to -1, so a later watch does not find stale descriptors.
  for (int* fd : {&g_signalWriteFd, &g_signalReadFd, &g_deadlineWriteFd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}
