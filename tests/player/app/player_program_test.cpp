// The program's real window on two offscreen monitors. Qt reads its screens once per process, so
// the test runs itself again with the two-monitor platform and the child does the checks.
#include "player/app/player_program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <fstream>

#include "app/player_fakes.h"
#include "platform/system/message_box.h"
#include "player/app/zr_player_dlg.h"

using namespace zr::player::testing;

namespace {

constexpr const char* kChildVariable = "ZR_PLAYER_TWO_MONITOR_CHILD";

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
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string platform = "offscreen:configfile=" + config;
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    ::setenv(kChildVariable, "1", 1);
    ::execl("/proc/self/exe", "zr_player_tests", "--gtest_filter=PlayerProgramChild.TwoMonitorStart",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::remove(config.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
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
