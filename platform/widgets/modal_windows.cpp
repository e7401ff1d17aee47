#include "platform/widgets/modal_windows.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace zr::widgets {

bool CloseModalWindows() {
  bool closed = false;
  // A window that refuses to go (a close event ignored) must not keep this loop turning.
  QPointer<QWidget> last;
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (popup == last) break;
    last = popup;
    popup->close();
    closed = true;
  }
  last = nullptr;
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (modal == last) break;
    last = modal;
    // reject() ends a box also when it has no escape button, whose close event it ignores.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
    closed = true;
  }
  return closed;
}

}  // namespace zr::widgets
