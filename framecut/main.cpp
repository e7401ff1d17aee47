// Framecut: splits a GIF animation into bitmap files with a frames list.
#include <QApplication>

#include "framecut/ui/frm_main.h"
#include "platform/widgets/window_program.h"
#include "shared/settings/venue_settings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zr::widgets::SetUpWindowProgram(app, QStringLiteral("Framecut"));
  const QString site = QString::fromStdString(zr::settings::WebSite());
  zr::framecut::frmMain window({}, site);
  window.show();
  return QApplication::exec();
}
