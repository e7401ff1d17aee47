// select-screenshot OUT.png [keys]: runs the player on the venue of ZR_PROGRAM_FOLDER, presses
// the keys (digits, one after another, 700 ms apart; the first shows a windowed screen; the
// letters a to f queue row 1 to 6 of the open list page, as picking will), waits
// for the video and saves a picture of the screens: under X the whole screen, on other
// platforms every visible window of the player drawn where it stands. For looking at the
// selection screen over a playing video (Xvfb) or in big-menu mode (two offscreen monitors).
// Each moment the screen holds itself (a typed letter code, the number confirmation) is saved
// too, as OUT-wait1.png, OUT-wait2.png ..., just before the screen waits.
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <iostream>
#include <string>

#include "platform/widgets/window_program.h"
#include "player/app/player_program.h"
#include "player/app/song_select_screen_adapter.h"
#include "player/app/zr_player_dlg.h"

namespace {

QImage GrabScreens() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  }
  QRect all;
  for (QScreen* screen : QGuiApplication::screens()) all |= screen->geometry();
  QImage image(all.size(), QImage::Format_RGB32);
  image.fill(Qt::darkGray);
  QPainter painter(&image);
  // Bottom-most first: the main window, then the windows it owns.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && !widget->parentWidget()) painter.drawPixmap(widget->geometry().topLeft() - all.topLeft(), widget->grab());
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->parentWidget()) painter.drawPixmap(widget->geometry().topLeft() - all.topLeft(), widget->grab());
  }
  return image;
}

// The screen's clock for this run: saves the screens, then sleeps as the program's clock does.
class GrabbingClock : public zr::player::ISelectScreenClock {
 public:
  explicit GrabbingClock(QString base) : base_(std::move(base)) {}
  void Wait(int ms) override {
    GrabScreens().save(base_ + QStringLiteral("-wait%1.png").arg(++count_));
    sleeping_.Wait(ms);
  }

 private:
  QString base_;
  int count_ = 0;
  zr::player::CSleepingClock sleeping_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: select-screenshot OUT.png [keys]\n";
    return 2;
  }
  QApplication app(argc, argv);
  zr::widgets::SetUpWindowProgram(app, QStringLiteral("ZRPlayer"));
  const QString out = QString::fromLocal8Bit(argv[1]);
  const std::string keys = argc > 2 ? argv[2] : "1";
  GrabbingClock clock(out.endsWith(QStringLiteral(".png")) ? out.chopped(4) : out);
  PlayerProgramOptions options;
  options.afterStart = [&](CZRPlayerDlg& dialog) {
    if (auto* screen = dynamic_cast<CSongSelectScreen*>(dialog.SelectScreen())) screen->Dialog().SetClock(&clock);
    int at = 1500;
    for (char key : keys) {
      QTimer::singleShot(at, &app, [&dialog, key] {
        auto* screen = dynamic_cast<CSongSelectScreen*>(dialog.SelectScreen());
        const std::size_t row = static_cast<std::size_t>(key - 'a');
        if (key >= 'a' && key <= 'f' && screen && row < screen->Dialog().PageSongs().size()) {
          screen->Dialog().QueuePush(screen->Dialog().PageSongs()[row], 1);
          screen->Dialog().Redraw();
        } else {
          dialog.OnKeyDown(key);
        }
      });
      at += 700;
    }
    QTimer::singleShot(at + 1500, &app, [&app, out] {
      if (!GrabScreens().save(out)) std::cerr << "select-screenshot: cannot write the picture\n";
      // Closing the main window ends the player and takes the windows it owns with it.
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->parentWidget() && widget->isVisible()) {
          widget->close();
          break;
        }
      }
      app.quit();
    });
  };
  return RunPlayer(app, std::move(options));
}
