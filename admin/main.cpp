// ZRSetup: the venue's administration program, one sheet that ends the program when it closes.
// With --content the sheet also shows the content preparation pages.
#include <QApplication>

#include "admin/app/setup_base.h"
#include "platform/widgets/window_program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zr::widgets::SetUpWindowProgram(app, QStringLiteral("ZRSetup"));
  const bool content = app.arguments().contains(QStringLiteral("--content"));
  const auto sheet = zr::admin::StartSetup(content);
  if (!sheet) return 1;
  sheet->setWindowState(Qt::WindowMaximized);
  sheet->exec();
  return 0;
}
