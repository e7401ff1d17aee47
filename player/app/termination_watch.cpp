#include "player/app/termination_watch.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace {

// The write end of the pipe the handler wakes the UI thread through. A signal handler can reach
// nothing but a plain global.
int g_signalWriteFd = -1;
int g_signalReadFd = -1;

void OnSignal(int) {
  const char byte = 1;
  if (g_signalWriteFd >= 0) {
    [[maybe_unused]] const auto written = ::write(g_signalWriteFd, &byte, 1);
  }
}

}  // namespace

CTerminationWatch::CTerminationWatch(std::function<void()> onTerminate) : onTerminate_(std::move(onTerminate)) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  g_signalWriteFd = fds[0];
  g_signalReadFd = fds[1];
  notifier_ = std::make_unique<QSocketNotifier>(g_signalReadFd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    [[maybe_unused]] auto read = ::read(g_signalReadFd, &byte, 1);
    if (onTerminate_) onTerminate_();
  });
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

CTerminationWatch::~CTerminationWatch() {
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  notifier_.reset();
  if (g_signalWriteFd >= 0) ::close(g_signalWriteFd);
  if (g_signalReadFd >= 0) ::close(g_signalReadFd);
  g_signalWriteFd = g_signalReadFd = -1;
}
