// The administration tests drive its windows, so they run inside a QApplication. Test discovery
// starts this program without CTest's environment, hence the offscreen default here. The
// offscreen screen is given a venue PC's size (1366 x 768), so that a maximised sheet is larger
// than its design, as it is at a venue; the default offscreen screen is smaller than the sheet.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZR_TEST_SOURCE_DIR "/tests/admin/offscreen_screen.json");
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
