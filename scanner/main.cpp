// ZRSTool: the song folder scanner, a dialog program that ends when its dialog closes.
#include <QApplication>

#include "platform/widgets/window_program.h"
#include "scanner/dialog/zrstool_dlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zr::widgets::SetUpWindowProgram(app, QStringLiteral("ZRSTool"));
  zr::scanner::CZRSToolDlg dialog;
  dialog.exec();
  return 0;
}
