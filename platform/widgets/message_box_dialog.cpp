/*
 * Shows a Windows-style message box request as a modal QMessageBox over the active window and
 * returns the Windows button ID. The style's low four bits pick the buttons and bits 0xF0 pick the
 * icon. An unknown value gets a lone Ok button or no icon.
 */
#include "platform/widgets/message_box_dialog.h"

#include <QApplication>
#include <QMessageBox>

namespace zr::widgets {

int ShowMessageBoxDialog(const system::MessageBoxRequest& request) {
  using system::MessageBoxIcons;
  QMessageBox box(QApplication::activeWindow());
  box.setText(QString::fromStdU16String(request.text));
  box.setWindowTitle(QString::fromStdU16String(request.caption));
  switch (request.style & 0xF0) {
    case system::kMbIconStop: box.setIcon(QMessageBox::Critical); break;
    case system::kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case system::kMbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case system::kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  switch (request.style & 0x0F) {
    case system::kMbOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case system::kMbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case system::kMbYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  // The second-button default is taken as No, the second button of the Yes/No styles.
  if ((request.style & system::kMbDefButton2) != 0) box.setDefaultButton(QMessageBox::No);
  const int answer = box.exec();
  // Ended without a button (rejected by a program that stops): the answer that goes no further.
  if (!box.clickedButton()) {
    // For example, a Yes/No box closed without a click returns kIdNo, and an Ok/Cancel box returns
    // kIdCancel.
    switch (request.style & 0x0F) {
      case system::kMbOkCancel:
      case system::kMbYesNoCancel: return system::kIdCancel;
      case system::kMbYesNo: return system::kIdNo;
      default: return system::kIdOk;
    }
  }
  // exec returns the StandardButton of the clicked button; Ok and any other button map to kIdOk.
  switch (answer) {
    case QMessageBox::Cancel: return system::kIdCancel;
    case QMessageBox::Yes: return system::kIdYes;
    case QMessageBox::No: return system::kIdNo;
    default: return system::kIdOk;
  }
}

}  // namespace zr::widgets
