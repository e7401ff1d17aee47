// The windows that hold a program's UI thread in a loop of their own: modal dialogs and boxes
// (QDialog::exec) and popup menus (QMenu::exec). A program that is asked to stop ends them first,
// so that the code that opened them gets its answer and returns.
#pragma once

namespace zr::widgets {

/// Closes the open popup menus and rejects the modal dialogs and boxes that are up, the topmost
/// first; their exec() then returns once control is back in its loop. False when none was up.
bool CloseModalWindows();

}  // namespace zr::widgets
