// The program's real window on two offscreen monitors. Qt reads its screens once per process, so
// the test runs itself again with the two-monitor platform and the child does the checks.
#include "player/app/player_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <fstream>
#include <optional>

#include "app/player_fakes.h"
#include "app/test_child.h"
#include "platform/system/message_box.h"
#include "platform/widgets/message_box_dialog.h"
#include "player/app/termination_watch.h"
#include "player/app/zr_player_dlg.h"

using namespace zr::player::testing;

namespace {

constexpr const char* kChildVariable = "ZR_PLAYER_TWO_MONITOR_CHILD";
constexpr const char* kStopModeVariable = "ZR_PLAYER_STOP_CHILD_MODE";
constexpr const char* kStopReadyVariable = "ZR_PLAYER_STOP_CHILD_READY_FD";

}  // namespace

TEST(PlayerProgramChild, TwoMonitorStart) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs inside TwoMonitorStartPlacesTheWindowOnTheSecondMonitor";
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  TestVenue venue("twomonitor");
  ASSERT_TRUE(venue.Made());
  Log log;
  FakeSelectScreen* select = nullptr;
  PlayerProgramOptions options;
  options.mixers = std::make_unique<zr::audio::CMemoryMixerSystem>(zr::audio::MemoryMixerState::Standard());
  options.makeSelectScreen = [&](CZRPlayerDlg&) {
    auto screen = std::make_unique<FakeSelectScreen>(log);
    select = screen.get();
    return screen;
  };
  bool checked = false;
  options.afterStart = [&](CZRPlayerDlg& dialog) {
    EXPECT_TRUE(dialog.BigMenu());
    EXPECT_EQ(dialog.Placement().videoMonitor, (ScreenRect{1024, 0, 2304, 720}));
    EXPECT_EQ(dialog.SelectScreenRect(), (ScreenRect{0, 0, 1024, 768}));
    QWidget* window = QApplication::topLevelWidgets().value(0);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible()) window = widget;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), QRect(1024, 0, 1280, 720));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TarvoKTV Professional"));
    checked = true;
    window->close();
  };
  zr::system::RecordingMessageBoxes boxes;
  QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(RunPlayer(*app, std::move(options)), 0);
  EXPECT_TRUE(checked);
  ASSERT_EQ(boxes.Requests().size(), 1u);  // the 800x600 advice on a 1024x768 selection monitor
  EXPECT_NE(std::find(log.begin(), log.end(), "select.Place 0,0,1024,768 shown"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "select.FlushPlayCounts"), log.end());
}

TEST(PlayerProgram, TwoMonitorStartPlacesTheWindowOnTheSecondMonitor) {
  const std::string config = ::testing::TempDir() + "zr_two_screens_" + std::to_string(::getpid()) + ".json";
  std::ofstream(config) << R"({"screens": [)"
                        << R"({"name": "selection", "x": 0, "y": 0, "width": 1024, "height": 768},)"
                        << R"({"name": "video", "x": 1024, "y": 0, "width": 1280, "height": 720}]})";
  TestChild child("PlayerProgramChild.TwoMonitorStart",
                  {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config}, {kChildVariable, "1"}},
                  "ZR_PLAYER_TWO_MONITOR_READY_FD");
  const std::optional<int> status = child.WaitForEnd(std::chrono::minutes(2));
  std::remove(config.c_str());
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(PlayerProgram, AFailedStartShowsItsBoxAndEndsWithStatusOne) {
  // A venue folder without its database: a launcher must be able to tell this from a quit.
  TestVenue venue("failedstart", false);
  PlayerProgramOptions options;
  options.mixers = std::make_unique<zr::audio::CMemoryMixerSystem>(zr::audio::MemoryMixerState::Standard());
  zr::system::RecordingMessageBoxes boxes;
  QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(RunPlayer(*app, std::move(options)), 1);
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(boxes.Requests()[0].caption, u"错误");
}

// The system's stop request while a modal window holds the UI thread in its own loop: the box of
// a mixer line the PC does not have, shown during start-up before the main loop runs, or the tip
// dialog, opened by a timer of the running player. The child sends itself SIGTERM as soon as the
// modal window is up; the player must end in order (play counts flushed, status 0), not by the
// termination watch's forced exit after its limit.
TEST(PlayerProgramChild, StopWithAModalWindowUp) {
  const char* mode = std::getenv(kStopModeVariable);
  if (!mode) GTEST_SKIP() << "runs inside TheStopRequestEndsThePlayerInOrderWhileAModalWindowIsUp";
  const bool boxAtStart = std::string(mode) == "box at start";
  const int ready = std::atoi(std::getenv(kStopReadyVariable));
  TestVenue venue("stopmodal");
  ASSERT_TRUE(venue.Made());
  auto mixerState = zr::audio::MemoryMixerState::Standard();
  if (boxAtStart) mixerState->lines.erase(mixerState->lines.begin() + 1);  // no microphone line
  Log log;
  PlayerProgramOptions options;
  options.mixers = std::make_unique<zr::audio::CMemoryMixerSystem>(mixerState);
  options.makeSelectScreen = [&](CZRPlayerDlg&) { return std::make_unique<FakeSelectScreen>(log); };

  // Real boxes, as the program shows them; the texts are kept.
  std::vector<std::u16string> shown;
  zr::system::SetMessageBoxSink([&](const zr::system::MessageBoxRequest& request) {
    shown.push_back(request.text);
    return zr::widgets::ShowMessageBoxDialog(request);
  });
  std::string modalClass;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modalClass.empty()) return;
    modalClass = modal->metaObject()->className();
    [[maybe_unused]] const auto written = ::write(ready, "s", 1);
    ::kill(::getpid(), SIGTERM);
  });
  watch.start(10);
  QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(RunPlayer(*app, std::move(options)), 0);
  zr::system::SetMessageBoxSink({});
  EXPECT_EQ(modalClass, boxAtStart ? "QMessageBox" : "CTipDlg");
  // A box that would have come after the stop request is not put up.
  const std::vector<std::u16string> expected =
      boxAtStart ? std::vector<std::u16string>{u"GetLinInfo Resource out!"} : std::vector<std::u16string>{};
  EXPECT_EQ(shown, expected);
  EXPECT_NE(std::find(log.begin(), log.end(), "select.FlushPlayCounts"), log.end());
}

TEST(PlayerProgram, TheStopRequestEndsThePlayerInOrderWhileAModalWindowIsUp) {
  for (const char* mode : {"box at start", "dialog later"}) {
    SCOPED_TRACE(mode);
    TestChild child("PlayerProgramChild.StopWithAModalWindowUp", {{kStopModeVariable, mode}}, kStopReadyVariable);
    ASSERT_TRUE(child.WaitReady()) << "no modal window came up";  // it is, and SIGTERM is sent
    const auto sent = std::chrono::steady_clock::now();
    const std::optional<int> status = child.WaitForEnd(CTerminationWatch::kOrderlyEndLimit + std::chrono::seconds(20));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    // The forced end's status is kForcedExitCode; a failed check in the child gives 1.
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "ended after " << took.count() << " ms";
    EXPECT_LT(took, std::chrono::seconds(5));  // a venue's stop waits that long at most
  }
}
