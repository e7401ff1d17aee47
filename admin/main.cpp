// ZRSetup: the venue's administration program, one sheet that ends the program when it closes.
#include <QApplication>

#include "admin/app/setup_base.h"
#include "platform/system/message_box.h"
#include "scanner/app/message_box_dialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZRSetup"));
  zr::system::SetMessageBoxSink(zr::scanner::ShowMessageBoxDialog);
  const auto sheet = zr::admin::StartSetup();
  if (!sheet) return 1;
  sheet->setWindowState(Qt::WindowMaximized);
  sheet->exec();
  return 0;
}
