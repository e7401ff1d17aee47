// ZRPlayer: the karaoke player.
#include <QApplication>
#include <string>
#include <vector>

#include "platform/widgets/window_program.h"
#include "player/app/player_program.h"
#include "player/app/zr_player_app.h"

int main(int argc, char** argv) {
  CZRPlayerApp player;
  // StartAtlModule gets the arguments without the program name. When it refuses to start, its exit
  // status is returned before any Qt application is created.
  if (!player.StartAtlModule(std::vector<std::string>(argv + 1, argv + argc))) return player.SwitchExitStatus();
  QApplication app(argc, argv);
  zr::widgets::SetUpWindowProgram(app, QStringLiteral("ZRPlayer"));
  return RunPlayer(app);
}
