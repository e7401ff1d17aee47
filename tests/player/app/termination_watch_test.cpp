// The system's stop request (SIGTERM) in a child process of its own: an answering UI thread ends
// the program in order; a UI thread that no longer answers does not keep the program alive.
#include "player/app/termination_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/media/test_probes.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kModeVariable = "ZR_TERMINATION_CHILD_MODE";
constexpr const char* kReadyVariable = "ZR_TERMINATION_CHILD_READY_FD";

struct Case {
  const char* mode;
  int exitCode;
};

}  // namespace

TEST(TerminationWatchChild, Run) {
  const char* mode = std::getenv(kModeVariable);
  if (!mode) GTEST_SKIP() << "runs inside StopRequestEndsTheProgram";
  const int ready = std::atoi(std::getenv(kReadyVariable));
  CTerminationWatch watch([] { QCoreApplication::quit(); });
  [[maybe_unused]] const auto written = ::write(ready, "r", 1);
  if (std::string(mode) == "stuck") {
    for (;;) std::this_thread::sleep_for(1s);  // the UI thread never gets back to its events
  }
  QCoreApplication::exec();
}

TEST(TerminationWatch, StopRequestEndsTheProgram) {
  const Case cases[] = {
      {"answering", 0},                                  // in order, through the UI thread
      {"stuck", CTerminationWatch::kForcedExitCode},  // ended by the deadline
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      ::setenv(kModeVariable, c.mode, 1);
      ::setenv(kReadyVariable, std::to_string(ready[1]).c_str(), 1);
      ::execl("/proc/self/exe", "zr_player_tests", "--gtest_filter=TerminationWatchChild.Run",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the watch is in place
    ::close(ready[0]);
    ::kill(child, SIGTERM);
    int status = 0;
    const bool ended = media::WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                                        CTerminationWatch::kOrderlyEndLimit + 20s);
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the stop request did not end the program";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
  }
}
