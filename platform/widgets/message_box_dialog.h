// The message-box sink of a window program: each request becomes a modal QMessageBox.
#pragma once

#include "platform/system/message_box.h"

namespace zr::widgets {

/// Shows `request` in a QMessageBox with its buttons and icon; returns the Windows answer.
int ShowMessageBoxDialog(const system::MessageBoxRequest& request);

}  // namespace zr::widgets
