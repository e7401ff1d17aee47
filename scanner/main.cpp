// ZRSTool: the song folder scanner, a dialog program that ends when its dialog closes.
#include <QApplication>

#include "platform/system/message_box.h"
#include "scanner/app/message_box_dialog.h"
#include "scanner/dialog/zrstool_dlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZRSTool"));
  zr::system::SetMessageBoxSink(zr::scanner::ShowMessageBoxDialog);
  zr::scanner::CZRSToolDlg dialog;
  dialog.exec();
  return 0;
}
