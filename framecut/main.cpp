// Framecut: splits a GIF animation into bitmap files with a frames list.
#include <QApplication>
#include <QMessageBox>

#include "framecut/ui/frm_main.h"
#include "platform/system/message_box.h"
#include "platform/system/profile_ini.h"
#include "platform/system/program_folder.h"

namespace {

int ShowQtMessageBox(const zr::system::MessageBoxRequest& request) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (request.style & 0xF0) {
    case zr::system::kMbIconStop: icon = QMessageBox::Critical; break;
    case zr::system::kMbIconQuestion: icon = QMessageBox::Question; break;
    case zr::system::kMbIconWarning: icon = QMessageBox::Warning; break;
    case zr::system::kMbIconInformation: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox box(icon, QString::fromStdU16String(request.caption),
                  QString::fromStdU16String(request.text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
  return zr::system::kIdOk;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Framecut");
  zr::system::SetMessageBoxSink(ShowQtMessageBox);
  // The maker's site is a setting: [Web] Site= in Framecut.ini beside the program.
  const zr::system::CProfileIni settings(zr::system::ProgramFolder() + "Framecut.ini");
  const QString site = QString::fromStdString(settings.GetString("Web", "Site"));
  zr::framecut::frmMain window({}, site);
  window.show();
  return QApplication::exec();
}
