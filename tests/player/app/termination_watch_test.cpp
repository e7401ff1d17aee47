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
#include <optional>
#include <string>
#include <thread>

#include "app/test_child.h"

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
    zr::player::testing::TestChild child("TerminationWatchChild.Run", {{kModeVariable, c.mode}}, kReadyVariable);
    ASSERT_TRUE(child.WaitReady());  // the watch is in place
    ::kill(child.Pid(), SIGTERM);
    const std::optional<int> status = child.WaitForEnd(CTerminationWatch::kOrderlyEndLimit + 20s);
    ASSERT_TRUE(status) << "the stop request did not end the program";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), c.exitCode);
  }
}
